// The framework's catalogue of MIB tables and their shared table-index variables.
//
// Every table of the OMCI MIB framework has one process-wide int, 'MIB_TABLE_<NAME>_INDEX',
// holding the index that the framework gave the table (-1 while it has none). The framework
// defines the variables once for the whole process; a plug-in stores the index it is given
// into its own ME's variable and reads other MEs' variables to reach their tables. The
// variables are read at call time, so the order in which plug-ins are loaded does not matter.
//
// MIB_TABLE_CATALOGUE(X) lists every table as X(<NAME>, "<ME name>"): the framework's own
// tables first, then one line per plug-in ME. A new plug-in adds its line here.
#pragma once

#define MIB_TABLE_CATALOGUE(X)                                    \
    X(LARGE_STRING, "LargeString")                                \
    X(VOIPCONFIGDATA, "VoIPConfigData")                           \
    X(QRN80211STANMGMTDATA1, "Qrn80211StanMgmtData1")             \
    X(QRN80211STANMGMTDATA2, "Qrn80211StanMgmtData2")             \
    X(QRN80211PHYFHSSDSSSIRTABLES, "Qrn80211PhyFhssDsssIrTables") \
    X(QRN80211GENPURPOSEOBJ, "Qrn80211GenPurposeObj")             \
    X(QRNDOT1XCONFPROF, "QrnDot1XConfProf")                       \
    X(QRNWEBACCESSCONFDATA, "QrnWebAccessConfData")               \
    X(QRNWANCONFDATA, "QrnWanConfData")                           \
    X(QRNLANCONFDATA, "QrnLanConfData")                           \
    X(QRNPOECONTROL, "QrnPoeControl")                             \
    X(QRNWANSERVICESTATUS, "QrnWanServiceStatus")                 \
    X(QRNUPSSYSTEM, "QrnUpsSystem")                               \
    X(QRNSOFTVERSION, "QrnSoftVersion")                           \
    X(QRNWANINFDATA, "QrnWanInfData")                             \
    X(VOIPVOICECTP, "VoIPVoiceCTP")

#define MIB_TABLE_INDEX_DECLARE_(NAME, ME) extern int MIB_TABLE_##NAME##_INDEX;
extern "C" {
MIB_TABLE_CATALOGUE(MIB_TABLE_INDEX_DECLARE_)
}
#undef MIB_TABLE_INDEX_DECLARE_
