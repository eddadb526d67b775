// The option table of sua_option_set.
#include <cstring>

#include "sipcore/trace.h"
#include "sipua/sua.h"
#include "sipua/sua_utils.h"
#include "sua_internal.h"

namespace {

constexpr const char* kTraceSource = "sua_conf";

// Selects how sua_option_apply reads the untyped value: as an int, as text, as text for one
// interface, or as an argument for the cache and account functions.
enum class Kind { Int, Text, PerItfText, DnsSet, DnsDelete, Account };

// At most one of the three member pointers is set in a row, the one that kind names; the helpers
// below keep the two in step. Rows made by tableRow have none, since their values are not plain
// fields of the context.
struct OptionRow {
    int option;
    Kind kind;
    int sua_context::*integer;                                        // Kind::Int
    char (sua_context::*text)[SUA_OPTION_TEXT_SIZE];                  // Kind::Text
    char (sua_context::*per_itf)[SUA_MAX_ITF][SUA_OPTION_TEXT_SIZE];  // Kind::PerItfText
    const char* log;  // logged after the change, or null
};

// Integer options may go without a log format, which the apply step tests. The text and
// per-interface helpers demand one, because it is used there without a test.
constexpr OptionRow intRow(int option, int sua_context::*field, const char* log = nullptr) {
    return {option, Kind::Int, field, nullptr, nullptr, log};
}
constexpr OptionRow textRow(int option, char (sua_context::*field)[SUA_OPTION_TEXT_SIZE],
                            const char* log) {
    return {option, Kind::Text, nullptr, field, nullptr, log};
}
constexpr OptionRow itfRow(int option,
                           char (sua_context::*field)[SUA_MAX_ITF][SUA_OPTION_TEXT_SIZE],
                           const char* log) {
    return {option, Kind::PerItfText, nullptr, nullptr, field, log};
}
constexpr OptionRow tableRow(int option, Kind kind) {
    return {option, kind, nullptr, nullptr, nullptr, nullptr};
}

// Rows are found by number, so their order is free, but each number must be unique: the search
// does not stop at a match and a later duplicate would win.
constexpr OptionRow kOptions[] = {
    intRow(1, &sua_context::keep_alive),
    intRow(2, &sua_context::learn_port),
    intRow(3, &sua_context::http_port, "sua option set: http_port:%i!\n"),
    textRow(4, &sua_context::http_proxy, "sua option set: http_proxy:%s!\n"),
    textRow(5, &sua_context::http_outbound_proxy, "sua option set: http_outbound_proxy:%s!\n"),
    intRow(6, &sua_context::dontsend_101),
    intRow(7, &sua_context::use_rport),
    itfRow(8, &sua_context::ipv4_for_gateway, "sua option set: ipv4_for_gateway[%d]:%s!\n"),
    tableRow(9, Kind::DnsSet),
    tableRow(10, Kind::DnsDelete),
    textRow(11, &sua_context::event_package, "sua option set: event_package:%s!\n"),
    itfRow(12, &sua_context::ipv6_for_gateway, "sua option set: ipv6_for_gateway[%d]:%s!\n"),
    tableRow(13, Kind::Account),
    intRow(14, &sua_context::dns_capabilities),
    intRow(15, &sua_context::dscp),
    intRow(16, &sua_context::socket_priority),
};

}  // namespace

int sua_option_apply(int option, void* value, int itf_num) {
    // Takes no lock itself; sua_option_set is the form that does. An unknown number, an unusable
    // value or a bad interface gives -2, and the cache and account functions return their own
    // results.
    const OptionRow* row = nullptr;
    for (const OptionRow& candidate : kOptions)
        if (candidate.option == option) row = &candidate;
    if (row == nullptr) return -2;
    switch (row->kind) {
        case Kind::Int: {
            // The value is read through the pointer, so null is refused here, unlike for text
            // options.
            if (value == nullptr) return -2;
            int& field = sua.*(row->integer);
            sua_atomic_store(&field, *static_cast<const int*>(value));
            if (row->log != nullptr) SIPC_TRACE(4, row->log, field);
            return 0;
        }
        case Kind::Text: {
            char* field = sua.*(row->text);
            // A null value empties the option, and a longer text is cut to fit the field with its
            // terminator.
            sua_copy_text(field, SUA_OPTION_TEXT_SIZE, static_cast<const char*>(value));
            SIPC_TRACE(4, row->log, field);
            return 0;
        }
        case Kind::PerItfText: {
            // The interface number is checked before the array is indexed; it matters for these
            // options alone and the other kinds ignore it.
            if (itf_num < 0 || itf_num >= SUA_MAX_ITF) return -2;
            // The outer parentheses are needed, because [] binds tighter than the member-pointer
            // operator.
            char* field = (sua.*(row->per_itf))[itf_num];
            sua_copy_text(field, SUA_OPTION_TEXT_SIZE, static_cast<const char*>(value));
            SIPC_TRACE(4, row->log, itf_num, field);
            return 0;
        }
        case Kind::DnsSet:
            return value == nullptr ? -2
                                    : sua_dns_cache_set(static_cast<sua_dns_cache_entry*>(value));
        case Kind::DnsDelete:
            return sua_dns_cache_delete(static_cast<const char*>(value));
        case Kind::Account:
            return value == nullptr ? -2
                                    : sua_account_set(static_cast<const sua_account_entry*>(value));
    }
    return -2;
}

int sua_option_set(int option, void* value, int itf_num) {
    // Held until the return, so the change and its trace happen as one step for other users of the
    // lock.
    SuaLockScope lock;
    return sua_option_apply(option, value, itf_num);
}
