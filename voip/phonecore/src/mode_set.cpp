// The G.711.1 mode set of an fmtp text ("mode-set=2,4").
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "phonecore/offer_answer_checks.h"

// Converts between an array of G.711.1 mode numbers, in which 0 marks an unused entry, and its
// fmtp text. The formatted text lives in one static buffer, so it lasts until the next call. An
// array without modes gives an empty string.
const char* tessivo_mode_set_format(const uint8_t modes[WB_MODE_SET_SIZE]) {
    static char text[48];
    text[0] = '\0';
    size_t used = 0;
    for (int i = 0; i < WB_MODE_SET_SIZE; ++i) {
        if (modes[i] == 0) continue;
        used +=
            snprintf(text + used, sizeof text - used, used == 0 ? "mode-set=%d" : ",%d", modes[i]);
    }
    return text;
}

int tessivo_mode_set_parse(const char* fmtp, const uint8_t defaults[WB_MODE_SET_SIZE],
                           uint8_t modes[WB_MODE_SET_SIZE]) {
    memset(modes, 0, WB_MODE_SET_SIZE);
    int count = 0;
    // strtok_r writes into the text it splits, so it works on a copy.
    std::string text = fmtp ? fmtp : "";
    char* saved = nullptr;
    for (char* token = strtok_r(text.data(), " \t;", &saved); token && count < WB_MODE_SET_SIZE;
         token = strtok_r(nullptr, " \t;", &saved)) {
        const char* list = strstr(token, "mode-set=");
        if (!list) continue;
        const char* p = list + strlen("mode-set=");
        while (count < WB_MODE_SET_SIZE && isdigit(static_cast<unsigned char>(*p))) {
            unsigned value = 0;
            while (isdigit(static_cast<unsigned char>(*p))) value = value * 10 + (*p++ - '0');
            modes[count++] = static_cast<uint8_t>(value);
            if (*p != ',') break;
            ++p;
        }
    }
    // Without a mode-set, or with one that has no number, the result is the caller's defaults.
    if (count == 0) memcpy(modes, defaults, WB_MODE_SET_SIZE);
    return 0;
}
