// Shared steps of the library's entry points: channel and session checks and the journal
// entry of a call whose arguments are all integers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "runtime.h"

namespace voicesim {

using IntField = std::pair<const char*, int64_t>;

inline bool validSession(int sid) {
    return sid >= 0 && sid < kSessions;
}

// Journals `call` with its integer arguments. A first argument named "chid" must be a
// channel of the board and an argument named "sid" a DSP session, else the result is -1.
int journalInts(const char* call, std::initializer_list<IntField> fields);

}  // namespace voicesim
