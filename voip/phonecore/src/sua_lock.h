// The user-agent layer's lock held for one scope.
#pragma once

#include "sipua/sua_services.h"

namespace phonecore {

class SuaLock {
  public:
    SuaLock() { sua_lock_context(); }
    ~SuaLock() { sua_unlock_context(); }
    SuaLock(const SuaLock&) = delete;
    SuaLock& operator=(const SuaLock&) = delete;
};

}  // namespace phonecore
