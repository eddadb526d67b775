// SDP accessors of the session-only lines: version, origin, name, URI, zone, e-mails,
// phones, times and repeats.
#include "sdp_detail.h"
#include "sipcore/sdp_accessors.h"

namespace {

using namespace sdp_detail;

// Gives access to the session-wide lines of a description. Most public calls only name a field or
// list through a member pointer, and a few shared helpers do the null check and the work. Single
// lines are replaced when set, while e-mails, phones, times and repeats are appended and then read
// by position. Repeats belong to a time, so that time must be added first. Getters lend the stored
// text and return null when there is none.
int setText(sdp_message_record* sdp, char* sdp_message_record::*field, char* text) {
    if (sdp == nullptr) return -2;
    replace(sdp->*field, text);
    return 0;
}

// Null can mean no description or a field not set; the two are not told apart here.
char* getText(const sdp_message_record* sdp, char* sdp_message_record::*field) {
    return sdp != nullptr ? sdp->*field : nullptr;
}

// Returns -2 without a description, otherwise whatever the append reports; the text is passed on
// as a pointer, without a copy.
int addText(sdp_message_record* sdp, sipc_list_head sdp_message_record::*list, char* text) {
    if (sdp == nullptr) return -2;
    return append(&(sdp->*list), text);
}

// The text stays in the list, so it must not be released by the reader.
char* textAt(const sdp_message_record* sdp, sipc_list_head sdp_message_record::*list, int pos) {
    if (sdp == nullptr) return nullptr;
    return static_cast<char*>(sipc_list_element_at(&(sdp->*list), pos));
}

// Shared by the time and repeat calls, so both count times in the same way, from position 0.
sdp_time_record* timeAt(const sdp_message_record* sdp, int pos) {
    if (sdp == nullptr) return nullptr;
    return static_cast<sdp_time_record*>(sipc_list_element_at(&sdp->times, pos));
}

}  // namespace

int sdp_message_version_set(sdp_message_record* sdp, char* version) {
    return setText(sdp, &sdp_message_record::version, version);
}
char* sdp_message_version_get(const sdp_message_record* sdp) {
    return getText(sdp, &sdp_message_record::version);
}

// Sets all six parts of the origin line together. A null argument is passed on like any other
// value, so it does not mean "keep the old part"; to change one part, the other five must be
// supplied as well.
int sdp_message_origin_set(sdp_message_record* sdp, char* user, char* session_id,
                           char* session_version, char* nettype, char* addrtype, char* address) {
    // Checked once for all six, so without a description none of the texts is taken.
    if (sdp == nullptr) return -2;
    replace(sdp->origin_user, user);
    replace(sdp->origin_session_id, session_id);
    replace(sdp->origin_session_version, session_version);
    replace(sdp->origin_nettype, nettype);
    replace(sdp->origin_addrtype, addrtype);
    replace(sdp->origin_address, address);
    return 0;
}
char* sdp_message_origin_user_get(const sdp_message_record* sdp) {
    return getText(sdp, &sdp_message_record::origin_user);
}
char* sdp_message_origin_session_id_get(const sdp_message_record* sdp) {
    return getText(sdp, &sdp_message_record::origin_session_id);
}
char* sdp_message_origin_session_version_get(const sdp_message_record* sdp) {
    return getText(sdp, &sdp_message_record::origin_session_version);
}
char* sdp_message_origin_nettype_get(const sdp_message_record* sdp) {
    return getText(sdp, &sdp_message_record::origin_nettype);
}
char* sdp_message_origin_addrtype_get(const sdp_message_record* sdp) {
    return getText(sdp, &sdp_message_record::origin_addrtype);
}
char* sdp_message_origin_address_get(const sdp_message_record* sdp) {
    return getText(sdp, &sdp_message_record::origin_address);
}

// A missing description gives -1 here, not the -2 of the other setters, so callers that compare
// exact codes must treat this call apart.
int sdp_message_session_name_set(sdp_message_record* sdp, char* name) {
    return sdp != nullptr ? setText(sdp, &sdp_message_record::session_name, name) : -1;
}
char* sdp_message_session_name_get(const sdp_message_record* sdp) {
    return getText(sdp, &sdp_message_record::session_name);
}

int sdp_message_uri_set(sdp_message_record* sdp, char* uri) {
    return setText(sdp, &sdp_message_record::uri, uri);
}
char* sdp_message_uri_get(const sdp_message_record* sdp) {
    return getText(sdp, &sdp_message_record::uri);
}
// The whole zone adjustment line is kept as one text and is not split into its pairs.
int sdp_message_zone_set(sdp_message_record* sdp, char* zone) {
    return setText(sdp, &sdp_message_record::zone_adjustments, zone);
}
char* sdp_message_zone_get(const sdp_message_record* sdp) {
    return getText(sdp, &sdp_message_record::zone_adjustments);
}

// Adds one more e-mail line and leaves the earlier ones in place.
int sdp_message_email_add(sdp_message_record* sdp, char* email) {
    return addText(sdp, &sdp_message_record::emails, email);
}
int sdp_message_phone_add(sdp_message_record* sdp, char* phone) {
    return addText(sdp, &sdp_message_record::phones, phone);
}
char* sdp_message_email_at(const sdp_message_record* sdp, int pos) {
    return textAt(sdp, &sdp_message_record::emails, pos);
}
char* sdp_message_phone_at(const sdp_message_record* sdp, int pos) {
    return textAt(sdp, &sdp_message_record::phones, pos);
}

// The new time goes to the end of the list, and its position is the one that
// sdp_message_repeat_add expects.
int sdp_message_time_add(sdp_message_record* sdp, char* start, char* stop) {
    if (sdp == nullptr) return -2;
    auto* time = appendEmpty<sdp_time_record>(&sdp->times);
    if (time == nullptr) return -4;
    // Both pointers are stored as given, without a copy. After -2 or -4 neither was taken, so they
    // remain with the caller.
    time->start = start;
    time->stop = stop;
    return 0;
}
char* sdp_message_time_start_get(const sdp_message_record* sdp, int time_pos) {
    sdp_time_record* time = timeAt(sdp, time_pos);
    return time != nullptr ? time->start : nullptr;
}
char* sdp_message_time_stop_get(const sdp_message_record* sdp, int time_pos) {
    sdp_time_record* time = timeAt(sdp, time_pos);
    return time != nullptr ? time->stop : nullptr;
}

// Here -2 means no description and -1 no time at that position. With a single time stored,
// time_pos 0 works and time_pos 1 gives -1.
int sdp_message_repeat_add(sdp_message_record* sdp, int time_pos, char* repeat) {
    if (sdp == nullptr) return -2;
    sdp_time_record* time = timeAt(sdp, time_pos);
    if (time == nullptr) return -1;
    return append(&time->repeats, repeat);
}
// Takes the position of the time first, then that of the repeat within it. Null means that either
// of them was not found.
char* sdp_message_repeat_at(const sdp_message_record* sdp, int time_pos, int pos) {
    sdp_time_record* time = timeAt(sdp, time_pos);
    return time != nullptr ? static_cast<char*>(sipc_list_element_at(&time->repeats, pos))
                           : nullptr;
}
