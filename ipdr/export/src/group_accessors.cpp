// Field getters and setters of a subscription group.
#include <new>

#include "ipdr/export/groups.h"

namespace {

using ipdr::ftp::kNullArgument;

// Copies an optional text into `out` (empty for none).
int getText(ListErrorNode* list, const SubscriptionGroup* group, std::string* out,
            OptionalText SubscriptionGroup::*field, const char* label) {
    // `label` carries the name of the public function, so the error reported for a null argument
    // names the call that was made and not this helper.
    if (!group || !out) {
        ftpErrorHandler(list, kNullArgument, label);
        return 1;
    }
    *out = (group->*field).value_or("");
    // An unset field and an empty one both come out as "" with 0, so the caller cannot tell them
    // apart from this result.
    return 0;
}

// Like getText, with "/" appended when the text does not end in one.
int getDirectory(ListErrorNode* list, const SubscriptionGroup* group, std::string* out,
                 OptionalText SubscriptionGroup::*field, const char* label) {
    // getText has already reported the error; reporting it here would enter it twice.
    if (getText(list, group, out, field, label) != 0) return 1;
    // Emptiness is tested first because back() on an empty string is undefined. "data" becomes
    // "data/", "data/" stays as it is, and an unset or empty directory becomes "/".
    if (out->empty() || out->back() != '/') *out += '/';
    return 0;
}

// Replaces an optional text; `blankCode` (when not 0) refuses an empty text.
int setText(ListErrorNode* list, SubscriptionGroup* group, const char* text,
            OptionalText SubscriptionGroup::*field, int32_t blankCode, const char* label) {
    // A null text is an error and not a request to clear the field: this helper cannot make a
    // field unset again.
    if (!group || !text) {
        ftpErrorHandler(list, kNullArgument, label);
        return 1;
    }
    // Has to follow the null check, since it reads the first character. Only "" counts as blank,
    // while " " is accepted. With `blankCode` 0 an empty text is stored and the field then counts
    // as set.
    if (blankCode != 0 && !*text) {
        ftpErrorHandler(list, blankCode, label);
        return 1;
    }
    // Storing the text may allocate. Running out of memory is reported through the list and the
    // return value like the other failures, so bad_alloc does not reach the caller.
    try {
        group->*field = text;
    } catch (const std::bad_alloc&) {
        ftpErrorHandler(list, ipdr::ftp::kNoMemory, label);
        return 1;
    }
    return 0;
}

// Integer fields have no unset state, so the stored number is handed out as it is. On failure
// `*out` keeps its old value.
int getInteger(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out,
               int32_t SubscriptionGroup::*field, const char* label) {
    if (!group || !out) {
        ftpErrorHandler(list, kNullArgument, label);
        return 1;
    }
    *out = group->*field;
    return 0;
}

// Takes any value, 0 and negatives included; only a null group makes it fail.
int setInteger(ListErrorNode* list, SubscriptionGroup* group, int32_t value,
               int32_t SubscriptionGroup::*field, const char* label) {
    if (!group) {
        ftpErrorHandler(list, kNullArgument, label);
        return 1;
    }
    group->*field = value;
    return 0;
}

}  // namespace

int getGroupID(ListErrorNode* list, const SubscriptionGroup* group, std::string* out) {
    return getText(list, group, out, &SubscriptionGroup::groupId, "getGroupID");
}
int getControlFilePrefix(ListErrorNode* list, const SubscriptionGroup* group, std::string* out) {
    return getText(list, group, out, &SubscriptionGroup::controlFilePrefix, "getControlFilePrefix");
}
int getControlFileNamePolicy(ListErrorNode* list, const SubscriptionGroup* group,
                             std::string* out) {
    return getText(list, group, out, &SubscriptionGroup::controlFileNamePolicy,
                   "getControlFileNamePolicy");
}
int getControlFileSuffix(ListErrorNode* list, const SubscriptionGroup* group, std::string* out) {
    return getText(list, group, out, &SubscriptionGroup::controlFileSuffix, "getControlFileSuffix");
}
// A directory that was never set gives "/" and success here, whereas getControlFileLocalDirectory
// reports an unset one as an error.
int getControlFileDirectory(ListErrorNode* list, const SubscriptionGroup* group, std::string* out) {
    return getDirectory(list, group, out, &SubscriptionGroup::controlFileDirectory,
                        "getControlFileDirectory");
}
int getControlFileLocalDirectory(ListErrorNode* list, const SubscriptionGroup* group,
                                 std::string* out) {
    // Null arguments skip this test and are left for getDirectory to report as kNullArgument. An
    // unset directory has to be caught here, because getDirectory would turn it into "/"; one set
    // to "" passes and does give "/".
    if (group && out && !group->localDirectory) {
        ftpErrorHandler(list, ipdr::ftp::kNoLocalDirectory, "getControlFileLocalDirectory");
        return 1;
    }
    return getDirectory(list, group, out, &SubscriptionGroup::localDirectory,
                        "getControlFileLocalDirectory");
}

int setGroupID(ListErrorNode* list, SubscriptionGroup* group, const char* text) {
    return setText(list, group, text, &SubscriptionGroup::groupId, ipdr::ftp::kGroupIdBlank,
                   "setGroupID");
}
// The text is stored as given; the closing "/" is added on reading, by getDirectory.
int setControlFileDirectory(ListErrorNode* list, SubscriptionGroup* group, const char* text) {
    return setText(list, group, text, &SubscriptionGroup::controlFileDirectory,
                   ipdr::ftp::kDirectoryBlank, "setControlFileDirectory");
}
// Code 0 lets "" through, so a group can have an empty prefix, and in the same way an empty
// suffix; the name policy cannot be empty.
int setControlFilePrefix(ListErrorNode* list, SubscriptionGroup* group, const char* text) {
    return setText(list, group, text, &SubscriptionGroup::controlFilePrefix, 0,
                   "setControlFilePrefix");
}
int setControlFileNamePolicy(ListErrorNode* list, SubscriptionGroup* group, const char* text) {
    return setText(list, group, text, &SubscriptionGroup::controlFileNamePolicy,
                   ipdr::ftp::kPolicyBlank, "setControlFileNamePolicy");
}
int setControlFileSuffix(ListErrorNode* list, SubscriptionGroup* group, const char* text) {
    return setText(list, group, text, &SubscriptionGroup::controlFileSuffix, 0,
                   "setControlFileSuffix");
}
// Writes localDirectory, the field that getControlFileLocalDirectory reads. The text is stored
// without any URL parsing, and even "" counts as set, which ends that getter's kNoLocalDirectory
// error.
int setControlFileDirectoryURL(ListErrorNode* list, SubscriptionGroup* group, const char* text) {
    return setText(list, group, text, &SubscriptionGroup::localDirectory, 0,
                   "setControlFileDirectoryURL");
}

// One getter and one setter per business-relationship field, named after the field.
#define BR_TEXT_ACCESSORS(Name, field)                                                         \
    int get##Name(ListErrorNode* list, const SubscriptionGroup* group, std::string* out) {     \
        return getText(list, group, out, &SubscriptionGroup::field, "get" #Name);              \
    }                                                                                          \
    int set##Name(ListErrorNode* list, SubscriptionGroup* group, const char* text) {           \
        return setText(list, group, text, &SubscriptionGroup::field, ipdr::ftp::kGroupIdBlank, \
                       "set" #Name);                                                           \
    }
// `#Name` builds the label from the same word as the function name: (Response, response) makes
// getResponse and setResponse, which report errors as "getResponse" and "setResponse".
#define BR_INTEGER_ACCESSORS(Name, field)                                              \
    int get##Name(ListErrorNode* list, const SubscriptionGroup* group, int32_t* out) { \
        return getInteger(list, group, out, &SubscriptionGroup::field, "get" #Name);   \
    }                                                                                  \
    int set##Name(ListErrorNode* list, SubscriptionGroup* group, int32_t value) {      \
        return setInteger(list, group, value, &SubscriptionGroup::field, "set" #Name); \
    }

// The first argument forms the function names, so changing its spelling breaks their callers. The
// second must be a SubscriptionGroup member of the macro's type, or the member pointer does not
// compile. The text setters refuse "" with kGroupIdBlank, as setGroupID does, so it is the label
// that tells which field was blank.
BR_INTEGER_ACCESSORS(HomeServiceProviderType, homeServiceProviderType)
BR_TEXT_ACCESSORS(HomeServiceProvider, homeServiceProvider)
BR_TEXT_ACCESSORS(HomeServiceProviderName, homeServiceProviderName)
BR_INTEGER_ACCESSORS(AccessProviderType, accessProviderType)
BR_TEXT_ACCESSORS(AccessProvider, accessProvider)
BR_TEXT_ACCESSORS(AccessProviderName, accessProviderName)
BR_TEXT_ACCESSORS(ContractReference, contractReference)
BR_TEXT_ACCESSORS(BusinessRelationshipID, businessRelationshipID)
BR_INTEGER_ACCESSORS(SummaryXchgHrs, summaryXchgHrs)
BR_TEXT_ACCESSORS(SettlementXcghDays, settlementXcghDays)
BR_TEXT_ACCESSORS(NetPosXchgDays, netPosXchgDays)
BR_TEXT_ACCESSORS(EffectiveDateTime, effectiveDateTime)
BR_INTEGER_ACCESSORS(Response, response)
BR_INTEGER_ACCESSORS(XchgProtocol, xchgProtocol)
BR_INTEGER_ACCESSORS(XchgSLA, xchgSLA)
BR_INTEGER_ACCESSORS(XchgEncoding, xchgEncoding)
BR_INTEGER_ACCESSORS(DisputeResolution, disputeResolution)
BR_TEXT_ACCESSORS(LocationInfo, locationInfo)
BR_TEXT_ACCESSORS(BRContactName, BRContactName)
BR_INTEGER_ACCESSORS(RejectReturn, rejectReturn)
BR_INTEGER_ACCESSORS(FrequencyOfAuditReconciliation, frequencyOfAuditReconciliation)
BR_TEXT_ACCESSORS(XchgCurrencyType, xchgCurrencyType)
BR_INTEGER_ACCESSORS(UnitOfMeasure, unitOfMeasure)
BR_INTEGER_ACCESSORS(ChargeableUnit, chargeableUnit)
BR_INTEGER_ACCESSORS(RatePerChargeableUnit, ratePerChargeableUnit)
BR_TEXT_ACCESSORS(ClearingIntermediaryName, clearingIntermediaryName)
BR_TEXT_ACCESSORS(BillingIntermediaryName, billingIntermediaryName)
BR_INTEGER_ACCESSORS(SendingServiceProviderDisposition, sendingServiceProviderDisposition)
BR_TEXT_ACCESSORS(LastChangedDateTime, lastChangedDateTime)
BR_INTEGER_ACCESSORS(FileRetentionDays, fileRetentionDays)
