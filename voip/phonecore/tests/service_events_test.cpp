// The events about no call: which types are the line core's, and the reg-event NOTIFY,
// whose Subscription-State counts by its state before any parameter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "phonecore/dispatcher.h"
#include "phonecore/proxy_config.h"
#include "phonecore_testing/whole_line.h"
#include "sipcore/message.h"
#include "sipcore/parser.h"
#include "sipua/sua_events.h"

namespace {

using phonecore::testing::WholeLine;
using phonecore::testing::WholeLineOptions;
using testing::HasSubstr;
using testing::Not;

WholeLineOptions registrarOnLoopback() {
    WholeLineOptions options;
    options.settings = {"line0.proxy0.enable=1", "line0.proxy0.host=127.0.1.3",
                        "line0.proxy0.port=5099", "line0.proxy0.user=1001"};
    return options;
}

// A NOTIFY event of subscription `sid` with the given extra header lines.
sua_event* notifyEvent(int sid, const std::string& headers) {
    sua_event* event = nullptr;
    sua_event_new(&event, SUA_SUBSCRIPTION_NOTIFY);
    event->sid = sid;
    const std::string text =
        "NOTIFY sip:1001@127.0.0.1 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.1.3:5099;branch=z9hG4bK1\r\n"
        "From: <sip:1001@127.0.1.3>;tag=a\r\nTo: <sip:1001@127.0.1.3>;tag=b\r\n"
        "Call-ID: n1\r\nCSeq: 2 NOTIFY\r\n" +
        headers + "Content-Length: 0\r\n\r\n";
    // The request is created in the event itself, so the event has to exist first.
    sipc_message_create(&event->request);
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(sipc_message_parse_text(event->request, text.data(), text.size()), 0);
    return event;
}

// One row of the table test: the header line to send, a piece of text the log must then contain,
// and whether the registration flags must have been cleared.
struct NotifyCase {
    const char* state;  // the Subscription-State line, empty for none
    const char* logged;
    bool terminated;
};

TEST(ServiceEvents, RegEventNotifyFollowsTheStateToken) {
    // The two active rows expect the same log text, ending right after the token, so a parameter
    // such as expires=600 must not show. The pending row expects the whole value in an error line,
    // parameters included.
    const NotifyCase cases[] = {
        {"Subscription-State: active;expires=600\r\n", "Subscription-State: active\n", false},
        {"Subscription-State: active\r\n", "Subscription-State: active\n", false},
        {"Subscription-State: terminated;reason=timeout\r\n", "start register_retry_timer 60 s",
         true},
        {"Subscription-State: pending;expires=30\r\n",
         "[error]Subscription-State: pending;expires=30", false},
        {"", "SUBSCRIPTION_NOTIFY without  Subscription-State hdader", false},
    };
    for (const NotifyCase& c : cases) {
        SCOPED_TRACE(c.state);
        // A new line for each row, so a log text left by an earlier row cannot satisfy the check.
        WholeLine line(registrarOnLoopback());
        TessivoCore& lc = line.line(0);
        // Must equal the sid given to notifyEvent below, which ties the NOTIFY to the registration
        // subscription.
        lc.reg_sid = 5;
        // This flag and registered start at 1, so clearing them by a terminated state is visible,
        // and so is leaving them alone in the other rows.
        lc.initial_subscribe_done = 1;
        lc.main_proxy->registered = 1;
        lc.default_proxy = lc.main_proxy;
        sua_event* event = notifyEvent(5, std::string(c.state) + "Event: reg\r\n");
        // The result is 1 in every row, also for the pending state and the missing header: it says
        // that the event was taken, not that its content was accepted.
        EXPECT_EQ(tessivo_dispatch_service_event(line.ports(), event), 1);
        sua_event_release(event);
        EXPECT_THAT(line.logText(), HasSubstr(c.logged));
        EXPECT_EQ(lc.initial_subscribe_done, c.terminated ? 0 : 1);
        EXPECT_EQ(lc.main_proxy->registered, c.terminated ? 0 : 1);
    }
}

TEST(ServiceEvents, ActiveRegEventSubscribesTheServiceProfileOnce) {
    WholeLine line(registrarOnLoopback());
    TessivoCore& lc = line.line(0);
    lc.reg_sid = 5;
    // Starts at 0, so a value above 0 after the dispatch can only come from the subscription sent
    // in answer to the NOTIFY. Unlike the table test, this one does not set initial_subscribe_done
    // to 1.
    lc.sid = 0;
    lc.default_proxy = lc.main_proxy;
    sua_event* event = notifyEvent(5, "Subscription-State: active;expires=600\r\nEvent: reg\r\n");
    tessivo_dispatch_service_event(line.ports(), event);
    sua_event_release(event);
    EXPECT_THAT(line.logText(), HasSubstr("register success,event_hdader->hvalue is reg"));
    EXPECT_GT(lc.sid, 0) << "the ua-profile SUBSCRIBE was sent";
}

TEST(ServiceEvents, OnlyTheTypesAboutNoCallAreTaken) {
    WholeLine line;
    for (const int type : std::initializer_list<int>{
             SUA_SUBSCRIPTION_CLOSED, SUA_SUBSCRIPTION_ANSWERED, SUA_OUTSIDE_REQUEST_2XX,
             SUA_OUTSIDE_REQUEST_4XX, SUA_REGISTRATION_SUCCESS, SUA_REGISTRATION_FAILURE}) {
        sua_event* event = nullptr;
        // These events carry just a type, with no request attached by the test, so the dispatcher
        // has to cope with a bare event and still return 1.
        sua_event_new(&event, type);
        EXPECT_EQ(tessivo_dispatch_service_event(line.ports(), event), 1) << type;
        sua_event_release(event);
    }
    // A braced list in a range-for needs one element type, hence int{} around the named types
    // beside the plain numbers. Each of these must give 0, which leaves the event to other
    // handling.
    for (const int type : {0, 3, 4, int{SUA_CALL_INVITE}, int{SUA_MESSAGE_NEW}, 30, 44, 46}) {
        sua_event* event = nullptr;
        sua_event_new(&event, type);
        EXPECT_EQ(tessivo_dispatch_service_event(line.ports(), event), 0) << type;
        sua_event_release(event);
    }
    // Checked after both loops, so it covers the log of all events sent above, among them the 2XX
    // and 4XX answers.
    EXPECT_THAT(line.logText(), Not(HasSubstr("receive OPTIONS response")))
        << "an answer without its OPTIONS request is dropped";
}

}  // namespace
