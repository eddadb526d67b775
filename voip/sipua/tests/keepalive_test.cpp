// Keep-alives over UDP: with the keep-alive option set, every registration's registrar
// gets the 4-byte "jaK" and zero keep-alive at the configured period, from the registration's
// socket.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"
#include "sua_test_support.h"

namespace {

using namespace std::chrono_literals;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::Peer;

// A registration whose last REGISTER went from the layer's socket to the registrar; it
// leaves the layer's list again at the end.
class Registered {
  public:
    Registered(int socket, const Peer& registrar) {
        Locked lock;
        if (sua_reg_init(&registration_, "<sip:1001@127.0.4.1>", "sip:127.0.4.2", nullptr, nullptr,
                         socket) != 0)
            throw std::runtime_error("no registration");
        registration_->period = 3600;
        last_.send_socket = socket;
        last_.created_at = sipc_clock_seconds();
        registration_->last_transaction = &last_;
        auto* to = reinterpret_cast<sockaddr_in*>(&registration_->registrar_address);
        to->sin_family = AF_INET;
        to->sin_port = htons(static_cast<uint16_t>(registrar.port()));
        inet_pton(AF_INET, registrar.address().c_str(), &to->sin_addr);
        registration_->registrar_address_length = sizeof *to;
        sua_list_push_front(&sua.registrations, registration_);
    }
    ~Registered() {
        Locked lock;
        sua_list_unlink(&sua.registrations, registration_);
        registration_->last_transaction = nullptr;
        sua_reg_free(registration_);
    }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;

  private:
    sua_reg_rec* registration_ = nullptr;
    sipc_transaction_record last_{};
};

TEST(SuaKeepAlive, UdpKeepAlivesReachTheRegistrarAtThePeriod) {
    // Past any keep-alive due time an earlier test in this process left behind.
    sua_test::g_virtual_us += 20LL * 24 * 3600 * 1000000;
    Layer layer(true);
    const int socket = layer.listen("127.0.4.1");
    Peer registrar("127.0.4.2");
    Registered registered(socket, registrar);
    // Without the option nothing goes out, however long.
    sua_test::advanceSeconds(60);
    EXPECT_FALSE(registrar.receive(300ms));
    int period = 20000;
    sua_option_set(1, &period, 0);
    sua_wakeup();
    const auto first = registrar.receive(2s);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, std::string("jaK", 4));
    sua_test::advanceSeconds(19);
    EXPECT_FALSE(registrar.receive(300ms));
    sua_test::advanceSeconds(1.5);
    const auto second = registrar.receive(2s);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, std::string("jaK", 4));
    period = 0;
    sua_option_set(1, &period, 0);
}

}  // namespace
