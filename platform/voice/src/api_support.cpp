// Entry points with integer arguments only.
#include "api_support.h"

#include <cstring>

namespace voicesim {

int journalInts(const char* call, std::initializer_list<IntField> fields) {
    return journaled(call, [&](JsonObject& entry, Runtime& runtime) {
        int result = 0;
        bool first = true;
        for (const auto& [name, value] : fields) {
            entry.num(name, value);
            const bool badChannel = first && std::strcmp(name, "chid") == 0 &&
                                    !runtime.validChannel(static_cast<int>(value));
            const bool badSession =
                std::strcmp(name, "sid") == 0 && !validSession(static_cast<int>(value));
            // There is no early exit, so the arguments after a bad one are journaled too. A sid of
            // -1 followed by kind and interval_ms leaves all of them in the entry, and a later
            // good value never resets the result.
            if (badChannel || badSession) result = -1;
            first = false;
        }
        return result;
    });
}

}  // namespace voicesim
