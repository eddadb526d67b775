// The SIP message parser: received text into a sipc_message_record, through a hashed
// table of the 35 known header names (and compact forms). Headers the table does not
// know are kept whole, in text order, as extension headers.
//
// The parser works on its own copy of the bytes, by length: a NUL byte in the header
// block is refused (-5), one in a body is kept.
#pragma once

#include <cstddef>

struct sipc_message_record;

// Parses length bytes into a message made by sipc_message_create. 0; -5 for a syntax
// error or a header whose storing fails; -4; or the failing status of the body. After a
// failure the message may hold part of the text; the caller destroys it.
int sipc_message_parse_text(sipc_message_record* message, const char* buffer, std::size_t length);

// What made a received message unreadable: a request that fails to parse may still be
// answered, with a status and reason that name the fault.
enum sipc_parse_fault_kind {
    SIPC_FAULT_NONE = 0,
    SIPC_FAULT_START_LINE = 1,    // the request or status line cannot be read
    SIPC_FAULT_REQUEST_URI = 2,   // the Request-URI cannot be read
    SIPC_FAULT_URI_TOO_LONG = 3,  // a Request-URI part longer than the record holds
    SIPC_FAULT_VERSION = 4,       // a SIP version other than 2.0
    SIPC_FAULT_HEADER = 5,        // a header line that cannot be read or stored
    SIPC_FAULT_CSEQ_METHOD = 6,   // the CSeq method is not the request's
    SIPC_FAULT_BODY_LENGTH = 7,   // a Content-Length larger than the body received
    SIPC_FAULT_BODY = 8,          // a body (or multipart part) that cannot be read
    SIPC_FAULT_URI_SCHEME = 9,    // a Request-URI scheme longer than any this side serves
    SIPC_FAULT_TOO_LARGE = 10,    // more header values than a message's records may hold
};

// The header values (each element of a list counts) one received message may carry:
// many more than the longest legitimate request has (70 Vias and 70 Record-Routes at
// most, by Max-Forwards), few enough that no message, whatever its text, makes records
// much larger than the text itself.
constexpr int SIPC_MESSAGE_HEADERS_MAX = 256;

struct sipc_parse_fault {
    int kind;  // sipc_parse_fault_kind
    // SIPC_FAULT_HEADER: the header's name as answers write it ("From", "CSeq"), or null
    // when the line has no name of a known header. A constant text.
    const char* header;
};

// sipc_message_parse_text, telling in fault (when given) why a failed parse failed;
// fault->kind stays SIPC_FAULT_NONE after a success or an allocation failure.
int sipc_message_parse_text_fault(sipc_message_record* message, const char* buffer,
                                  std::size_t length, sipc_parse_fault* fault);
// The same for a message fragment (a sipfrag body): the start line may be missing.
int sipc_message_parse_fragment(sipc_message_record* message, const char* buffer,
                                std::size_t length);
// Records on the top Via of a received request where it came from: rport gets the
// port, and "received" the address when it differs from the Via host (any "received"
// the sender wrote there is dropped first). 0 (also at once
// for a response); -2 for no message, no Via or a Via without host; -4.
int sipc_message_mark_via_source(sipc_message_record* message, const char* address, int port);
// Stores one header line's value, split at commas outside quotes where the header's
// grammar allows a list; lower-cases name in place.
int sipc_message_store_header_list(sipc_message_record* message, char* name, const char* value);
// Stores one value under a lower-case name through the header table, or as an
// extension header (compact forms under their full names).
int sipc_message_store_header(sipc_message_record* message, const char* name, const char* value);

using sipc_header_add_fn = int (*)(sipc_message_record* message, const char* value);

struct sipc_header_table_entry {
    const char* name;  // lower case
    sipc_header_add_fn add;
    int ignore_errors;  // 1: a failing add is only traced
};

constexpr int SIPC_HEADER_TABLE_ENTRIES = 35;
constexpr int SIPC_HEADER_TABLE_SLOTS = 150;

// Builds the table and its index (done once, also on first use); 0, or -1 when two
// names share a slot.
int sipc_header_table_init();
// The entry number of a lower-case name, or -1.
int sipc_header_table_find(const char* name);
// Calls the entry's add operation; the entry's verdict (0 when errors are ignored).
int sipc_header_table_apply(int entry, sipc_message_record* message, const char* value);

// Line end of a NUL-terminated text: 0 and next_out after it; -5 when the text ends
// first; -2 when the next line is a continuation (not unfolded).
int sipc_find_line_end(const char* text, const char** next_out);
// The first occurrence of pattern in [start, end), past zero bytes; 0, -2, -5.
int sipc_buffer_find(const char* pattern, const char* start, const char** found_out,
                     const char* end);
// The position after the first empty line; the line-end search's error, or -5.
int sipc_find_blank_line(const char* text, const char** end_out);
