// The host's script language: one command per line, driving the framework as the OLT and
// the platform would.
//
//   # comment                                   blank lines and comments are skipped
//   load PATH                                   load a plug-in (as on the command line)
//   level N                                     gUsrLogLevel
//   global NAME VALUE                           remote_conf, wifi_restart, wifi_key_restart,
//                                               devSerialNum, platformId, fePortNum,
//                                               gePortNum, voiceVendorFlag
//   globals                                     print those globals
//   suppress on|off                             circuit-pack notification suppression
//   fail SERVICE [once]   recover SERVICE       make a framework service fail, or not
//   config KEY VALUE                            a device configuration value
//   channel MEID CHANNEL  port MEID PORT        POTS UNI voice channel, Ethernet switch port
//   hooks none|all|without3|without5            the platform's voice hooks
//   uptime TEXT                                 what QrnGetPppoeWanUptime writes
//   clock real|virtual                          plug-ins' sleep() waits, or returns at once
//   phy                                         print the framework's two PHY rows (one
//                                               per radio) as channel number and channel
//   journal on|off                              echo framework calls as "| ..." lines
//   row TABLE ENTITY [ATTR=VALUE...]            store a row (framework side, no callback)
//   update TABLE ENTITY ATTR=VALUE...           change a stored row, report the changes
//   create TABLE ENTITY [ATTR=VALUE...]         the OLT's Create (driver ADD)
//   set TABLE ENTITY ATTR=VALUE...              the OLT's Set
//   get TABLE ENTITY                            the OLT's Get
//   delete TABLE ENTITY                         the OLT's Delete
//   op TABLE ENTITY CODE [ATTR=VALUE...]        a driver call with any operation code
//   avc TABLE ENTITY OP [null-row2] [null-set]  call the AVC callback directly
//   alarm TABLE NUMBER raise|clear [null-instance] [null-updated]
//   alarms TABLE INSTANCE                       print an instance's alarm entry
//   dump TABLE ENTITY                           the dump callback on the stored row
//   show TABLE [ENTITY]                         print stored rows
//
// TABLE is an ME name or a table index; numbers are decimal or 0x hex. A word may hold
// double-quoted parts with the escapes \" \\ \n \t and \xHH, so a text value can hold blanks
// or any byte; a text value "hex:..." gives a text field's raw bytes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "requests.h"

namespace onu::omci::host {

// One parsed script line.
struct ScriptLine {
    std::string verb;                // empty for a blank or comment line
    std::vector<std::string> words;  // the positional arguments
    Assignments values;              // ATTR=VALUE arguments
};

// Splits a line into words (quotes and escapes resolved); '#' at the start of a word starts
// a comment.
bool splitWords(std::string_view line, std::vector<std::string>& words, std::string& error);

// Parses a line and checks its verb and argument count.
bool parseLine(std::string_view line, ScriptLine& parsed, std::string& error);

// Runs one parsed line.
bool runLine(const ScriptLine& line, std::string& error);

// Runs a script to its end or to its first faulty line, which is reported on standard
// error as "<name>:<line>: <error>". Each command is echoed as "> <line>" before it runs.
bool runScript(std::FILE* in, const std::string& name);

}  // namespace onu::omci::host
