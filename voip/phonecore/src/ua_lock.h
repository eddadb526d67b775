// The user-agent layer's lock held for one scope.
#pragma once

#include "sipua/sua_services.h"

namespace phonecore {

class UaLock {
  public:
    UaLock() { sua_lock_context(); }
    ~UaLock() { sua_unlock_context(); }
    UaLock(const UaLock&) = delete;
    UaLock& operator=(const UaLock&) = delete;
};

}  // namespace phonecore
