// Test support: parse a text into a message owned by the test.
#pragma once

#include <memory>
#include <string>

#include "sipcore/message.h"
#include "sipcore/parser.h"

namespace sipc_test {

struct MessageDeleter {
    void operator()(sipc_message_record* m) const { sipc_message_destroy(m); }
};
using Message = std::unique_ptr<sipc_message_record, MessageDeleter>;

inline Message newMessage() {
    sipc_message_record* m = nullptr;
    sipc_message_create(&m);
    return Message(m);
}

// Lines joined with CR LF ("\n" in the fixture marks each line end).
inline std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Parses text; the status is stored in *status.
inline Message parse(const std::string& text, int* status) {
    Message m = newMessage();
    *status = sipc_message_parse_text(m.get(), text.data(), text.size());
    return m;
}

}  // namespace sipc_test
