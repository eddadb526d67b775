// The header values the phone core puts on its answers to calls: Allow, Allow-Events,
// Supported, and the standard parts of an answer inside a call.
#pragma once

#include <string>

struct TessivoCore;
struct sipc_message_record;

namespace phonecore {

inline constexpr const char* kAllowEvents = "dialog, message-summary, refer, reg, ua-profile";
inline constexpr const char* kAllow =
    "INVITE, ACK, OPTIONS, BYE, CANCEL, UPDATE, INFO, SUBSCRIBE, NOTIFY, MESSAGE, PRACK, REFER";

// "eventlist, replaces, tdialog", then ", timer" when the line's proxy block in use has a
// session update timer, then ", 100rel" unless 100rel is switched off unit-wide.
std::string supportedText(const TessivoCore* lc);

// Adds the "Allow-Events" and Allow headers.
void addAllowHeaders(sipc_message_record* answer);

// What an answer inside a call of session `ssid` carries.
struct AnswerParts {
    bool contact = false;    // the call's proxy contact replaces every Contact
    bool supported = false;  // Supported (answers to re-INVITE and UPDATE)
};

// Adds the parts (Allow-Events and Allow always) and sets the answer's line to the line
// of `lc`. The contact replaces the Contacts only when the call's configuration has one.
void addAnswerParts(TessivoCore* lc, int ssid, sipc_message_record* answer, AnswerParts parts);

// Replaces every Contact of the message by `contact`; nothing when it is empty.
void replaceContacts(sipc_message_record* message, const char* contact);

}  // namespace phonecore
