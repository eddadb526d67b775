// What the body of a service NOTIFY of the network asks of a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace phonecore {

struct ServiceSettings {
    uint32_t flags = 0;            // the line's service flags word
    bool forwardingTone = false;   // "<alert-info>pattern6"
    bool messagesWaiting = false;  // "Messages-Waiting: yes"
    bool noMessages = false;       // "Messages-Waiting: no"
    uint32_t hotlineMode = 0;      // 0 off, 1 immediate, 2 delayed
    std::string hotlineNumber;     // when hotlineMode is not 0
    int hotlineTimeout = -1;       // seconds, for mode 2
};

// Reads the body (any bytes; the texts looked for are fixed), logging what it finds.
ServiceSettings parseServiceNotify(std::string_view body);

}  // namespace phonecore
