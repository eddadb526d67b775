// Keep-alives over UDP: with the keep-alive option set, every registration's registrar
// gets the 4-byte "jaK" and zero keep-alive at the configured period, from the registration's
// socket.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "registration_support.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"
#include "sua_test_support.h"

namespace {

using namespace std::chrono_literals;
using sua_test::Layer;
using sua_test::Locked;
using sua_test::Peer;

// Where the registration's last REGISTER went.
void sentTo(sua_test::ListedRegistration& registration, const Peer& registrar) {
    Locked lock;
    sua_reg_rec* record = registration.record();
    auto* to = reinterpret_cast<sockaddr_in*>(&record->registrar_address);
    to->sin_family = AF_INET;
    to->sin_port = htons(static_cast<uint16_t>(registrar.port()));
    inet_pton(AF_INET, registrar.address().c_str(), &to->sin_addr);
    record->registrar_address_length = sizeof *to;
}

TEST(SuaKeepAlive, UdpKeepAlivesReachTheRegistrarAtThePeriod) {
    // Past any keep-alive due time an earlier test in this process left behind.
    sua_test::g_virtual_us += 20LL * 24 * 3600 * 1000000;
    Layer layer(true);
    const int socket = layer.listen("127.0.4.1");
    Peer registrar("127.0.4.2");
    sua_test::ListedRegistration registration(socket);
    sentTo(registration, registrar);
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
