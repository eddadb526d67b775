// The star address (a number such as 192*168*1*20 dialled as a SIP address) and one-key
// dialling.
#include "callmgr/dial_address.h"

#include <cstring>

#include "callmgr/flash_config.h"
#include "flash_text.h"

extern "C" int tessivoc_star_address_to_uri(const char* number, char* out, char separator) {
    if (!number || !out || number[0] == '#') return -1;
    char* write = out;
    std::memcpy(write, "sip:", 4);
    write += 4;
    bool pending = false;  // a separator was read and waits for what follows
    bool marked = false;   // '@', '.' or ':' has been written
    bool port = false;     // ':' has been written
    for (const char* c = number; *c; ++c) {
        if (!pending) {
            if (*c != separator) {
                *write++ = *c;
            } else if (c == number || c[-1] == separator || port) {
                return -1;
            } else {
                pending = true;
            }
        } else if (*c == separator) {
            // A doubled separator: the user part ends, or the port begins.
            *write++ = marked ? ':' : '@';
            port = marked;
            marked = true;
            pending = false;
        } else {
            *write++ = '.';
            *write++ = *c;
            marked = true;
            pending = false;
        }
    }
    *write = '\0';  // a separator still pending at the end is dropped
    return 0;
}

extern "C" const char* tessivoc_one_key_dial(int chid, const char* dialled, char* out) {
    if (!dialled || dialled[0] < '0' || dialled[0] > '9' || dialled[1] != '\0') return nullptr;
    static char spare[ONE_KEY_DIAL_SIZE + 1];
    const char* entry = callmgr::dialplan::detail::flashText(callmgr::flash::one_key_dial, chid,
                                                             dialled[0] - '0', spare);
    if (!entry) return nullptr;
    if (out) {
        std::strncpy(out, entry, ONE_KEY_DIAL_SIZE - 1);
        out[ONE_KEY_DIAL_SIZE - 1] = '\0';
    }
    return entry;
}
