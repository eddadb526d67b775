// A registration in the layer's list for the scope of a test: its last REGISTER
// transaction made at the layer clock's now from a socket, without a message.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "sipcore/clock.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sua_test_support.h"

namespace sua_test {

class ListedRegistration {
  public:
    explicit ListedRegistration(int socket = -1) {
        Locked lock;
        if (sua_reg_init(&registration_, "<sip:1001@127.0.0.1>", "sip:127.0.0.1", nullptr, nullptr,
                         socket) != 0)
            throw std::runtime_error("no registration");
        registration_->period = 3600;
        last_.send_socket = socket;
        made_ = last_.created_at = sipc_clock_seconds();
        registration_->last_transaction = &last_;
        sua_list_push_front(&sua.registrations, registration_);
    }
    ~ListedRegistration() {
        Locked lock;
        sua_list_unlink(&sua.registrations, registration_);
        registration_->last_transaction = nullptr;
        sua_reg_free(registration_);
    }
    ListedRegistration(const ListedRegistration&) = delete;
    ListedRegistration& operator=(const ListedRegistration&) = delete;

    // The record, for changes under the layer lock.
    sua_reg_rec* record() { return registration_; }
    // Seconds by which the last REGISTER was moved into the past since it was made.
    std::int32_t madeDue() {
        Locked lock;
        return made_ - last_.created_at;
    }

  private:
    sua_reg_rec* registration_ = nullptr;
    sipc_transaction_record last_{};
    std::int32_t made_ = 0;
};

}  // namespace sua_test
