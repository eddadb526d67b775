// The event types' names and fixed texts.
#include <array>

#include "sipua/sua_events.h"

namespace {

// Maps an event type number to its symbolic name and to the text shown for it, through one
// constant table indexed directly by the type. Both lookups check the range before indexing, so a
// number outside the table gives a harmless default. A null name marks a type with no meaning
// here, while an empty text alone does not, since some named types have no text.
struct EventRow {
    const char* name;  // null: no meaning in this layer
    const char* text;
};

// The position of a row is its event type: row 0 is unused, row 1 is "SUA_REGISTRATION_SUCCESS"
// and row 5 is "SUA_CALL_INVITE". A row inserted or removed in the middle shifts the meaning of
// those after it, so unused numbers keep a placeholder row. Too many rows do not compile, but
// missing ones at the end would be filled with null texts instead of "".
constexpr std::array<EventRow, SUA_EVENT_TYPES> kEvents{{
    {nullptr, ""},
    {"SUA_REGISTRATION_SUCCESS", "User is successfully registred!"},
    {"SUA_REGISTRATION_FAILURE", "Registration failed!"},
    {nullptr, ""},
    {nullptr, ""},
    {"SUA_CALL_INVITE", "New call received!"},
    {"SUA_CALL_REINVITE", "INVITE within call received!"},
    {"SUA_CALL_NOANSWER", "No answer for this Call!"},
    {"SUA_CALL_PROCEEDING", "Call is being processed!"},
    {"SUA_CALL_RINGING", "Remote phone is ringing!"},
    {"SUA_CALL_ANSWERED", "Remote phone has answered!"},
    {"SUA_CALL_REDIRECTED", "Call is redirected!"},
    {"SUA_CALL_REQUESTFAILURE", "4xx received for Call!"},
    {"SUA_CALL_SERVERFAILURE", "5xx received for Call!"},
    {"SUA_CALL_GLOBALFAILURE", "6xx received for Call!"},
    {"SUA_CALL_ACK", "ACK received!"},
    {"SUA_CALL_CANCELLED", "Call has been cancelled!"},
    {"SUA_CALL_TIMEOUT", "Timeout. Gave up!"},
    {"SUA_CALL_MESSAGE_NEW", "New request received!"},
    {"SUA_CALL_REQUEST_PROCEEDING", "request is being processed!"},
    {"SUA_CALL_REQUEST_2XX", "2xx received for request!"},
    {"SUA_CALL_REQUEST_3XX", "3xx received for request!"},
    {"SUA_CALL_MESSAGE_REQUESTFAILURE", "4xx received for request!"},
    {"SUA_CALL_REQUEST_5XX", "5xx received for request!"},
    {"SUA_CALL_REQUEST_6XX", "5xx received for request!"},
    {"SUA_CALL_CLOSED", "Bye Received!"},
    {"SUA_CALL_RELEASED", "Call Context is released!"},
    {"SUA_MESSAGE_NEW", "New request outside call received!"},
    {"SUA_OUTSIDE_REQUEST_PROCEEDING", "request outside call is being processed!"},
    {"SUA_OUTSIDE_REQUEST_2XX", "2xx received for request outside call!"},
    {"SUA_OUTSIDE_REQUEST_3XX", "3xx received for request outside call!"},
    {"SUA_OUTSIDE_REQUEST_4XX", "4xx received for request outside call!"},
    {"SUA_OUTSIDE_REQUEST_5XX", "5xx received for request outside call!"},
    {"SUA_OUTSIDE_REQUEST_6XX", "5xx received for request outside call!"},
    {nullptr, ""},
    {"SUA_SUBSCRIPTION_CLOSED", ""},
    {"SUA_SUBSCRIBE_NO_ANSWER", "No answer for this SUBSCRIBE!"},
    {"SUA_SUBSCRIBE_PROCEEDING", "SUBSCRIBE is being processed!"},
    {"SUA_SUBSCRIPTION_ANSWERED", "2xx received for SUBSCRIBE!"},
    {"SUA_SUBSCRIBE_3XX", "3xx received for SUBSCRIBE!"},
    {"SUA_SUBSCRIBE_4XX", "4xx received for SUBSCRIBE!"},
    {"SUA_SUBSCRIBE_5XX", "5xx received for SUBSCRIBE!"},
    {"SUA_SUBSCRIBE_6XX", "5xx received for SUBSCRIBE!"},
    {"SUA_SUBSCRIPTION_NOTIFY", "NOTIFY request for subscription!"},
    {"SUA_SUBSCRIBE_ENDED", "Subscription has terminate!"},
    {"SUA_IN_SUBSCRIPTION_NEW", "New incoming SUBSCRIBE!"},
    {"SUA_IN_SUBSCRIBE_ENDED", "Incoming Subscription has terminate!"},
    {nullptr, ""},
    {nullptr, ""},
    {"SUA_NOTIFY_2XX", ""},
    {"SUA_NOTIFY_3XX", ""},
    {"SUA_NOTIFY_4XX", ""},
    {"SUA_NOTIFY_5XX", ""},
    {"SUA_NOTIFY_6XX", ""},
}};

}  // namespace

// Gives "" for a type out of range, and the placeholder rows hold "" too, so the result can be
// copied without a null check.
const char* sua_event_text(int type) {
    return type >= 0 && type < SUA_EVENT_TYPES ? kEvents[static_cast<std::size_t>(type)].text : "";
}

// Callers must expect null, both for a type out of range and for a placeholder row.
const char* sua_event_name(int type) {
    return type >= 0 && type < SUA_EVENT_TYPES ? kEvents[static_cast<std::size_t>(type)].name
                                               : nullptr;
}
