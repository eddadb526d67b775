// Events towards the phone core: their texts and ids, the queue with its limit, the
// fetch, and the pipes.
#include <gtest/gtest.h>

#include <cstring>

#include "sipcore/alloc.h"
#include "sipcore/port_fifo.h"
#include "sipcore/transaction.h"
#include "sipua/sua.h"
#include "sipua/sua_events.h"
#include "sipua/sua_records.h"
#include "sua_test_support.h"

namespace {

using sua_test::Layer;

// Follows events from creation through the queue to release, and checks the pipe functions on
// their own. An event belongs to whoever made or fetched it until it is passed to sua_event_queue,
// which takes it over even when it refuses it. The tests that queue or fetch start a Layer first;
// those for texts, ids and pipes work without one.
sua_event* made(int type) {
    sua_event* event = nullptr;
    EXPECT_EQ(sua_event_new(&event, type), 0);
    return event;
}

TEST(SuaEvents, TextsOfTheTypes) {
    const struct {
        int type;
        const char* text;
    } rows[] = {{SUA_REGISTRATION_SUCCESS, "User is successfully registred!"},
                {SUA_CALL_INVITE, "New call received!"},
                {SUA_CALL_REQUEST_5XX, "5xx received for request!"},
                {SUA_CALL_REQUEST_6XX, "5xx received for request!"},
                {SUA_OUTSIDE_REQUEST_6XX, "5xx received for request outside call!"},
                {SUA_IN_SUBSCRIPTION_NEW, "New incoming SUBSCRIBE!"},
                {0, ""},
                {3, ""},
                {4, ""},
                {34, ""},
                {SUA_SUBSCRIPTION_CLOSED, ""},
                {47, ""},
                {48, ""},
                {SUA_NOTIFY_2XX, ""},
                {SUA_NOTIFY_6XX, ""}};
    for (const auto& row : rows) {
        sua_event* event = made(row.type);
        EXPECT_EQ(event->type, row.type);
        // A type without a text must give an empty string and not null, which EXPECT_STREQ tells
        // apart.
        EXPECT_STREQ(event->textinfo, row.text) << row.type;
        sua_event_release(event);
    }
}

TEST(SuaEvents, IdsByOwner) {
    sipc_transaction_record transaction{};
    transaction.transactionid = 77;
    sua_reg_rec registration{};
    registration.id = 5;
    // The transaction is passed in, yet tid stays 0: a registration event is known by its rid
    // alone. The subscription event below does take the 77.
    sua_event* forRegistration =
        sua_event_for_registration(SUA_REGISTRATION_SUCCESS, &registration, &transaction);
    EXPECT_EQ(forRegistration->rid, 5);
    EXPECT_EQ(forRegistration->tid, 0);
    sua_event_release(forRegistration);
    // Without a call there is no owner to take ids from, so no event is made and there is nothing
    // to release.
    EXPECT_EQ(sua_event_for_call(SUA_CALL_INVITE, nullptr, nullptr, &transaction), nullptr);
    sua_call_rec call{};
    call.id = 9;
    int phoneCall = 0;
    // Only the address matters: the event must hand back the same pointer.
    call.reference = &phoneCall;
    sua_event* forCall = sua_event_for_call(SUA_CALL_ANSWERED, &call, nullptr, nullptr);
    EXPECT_EQ(forCall->cid, 9);
    EXPECT_EQ(forCall->reference, &phoneCall);
    EXPECT_EQ(forCall->did, 0);
    EXPECT_EQ(forCall->tid, 0);
    sua_event_release(forCall);
    sua_out_subscription subscription{};
    subscription.id = 3;
    subscription.sub_status = SS_ACTIVE;
    sua_event* forSubscription = sua_event_for_out_subscription(
        SUA_SUBSCRIPTION_NOTIFY, &subscription, nullptr, &transaction);
    EXPECT_EQ(forSubscription->sid, 3);
    EXPECT_EQ(forSubscription->sub_status, SS_ACTIVE);
    EXPECT_EQ(forSubscription->tid, 77);
    sua_event_release(forSubscription);
}

TEST(SuaEvents, FetchOnAnEmptyQueueReturnsAtOnceAndDrainsThePipe) {
    Layer layer;
    // Makes the pipe readable while the queue stays empty.
    sua_wakeup_event();
    EXPECT_EQ(sua_event_fetch(0, 0), nullptr);
    pollfd ready{sua_event_pipe_fd(), POLLIN, 0};
    // With a zero timeout, 0 means nothing is left to read. A byte left behind would make a loop
    // that polls this descriptor wake again and again.
    EXPECT_EQ(poll(&ready, 1, 0), 0);
    sua_event_queue(made(SUA_CALL_ACK));
    sua_event* fetched = sua_event_fetch(0, 0);
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(fetched->type, SUA_CALL_ACK);
    sua_event_release(fetched);
}

TEST(SuaEvents, FetchWhileStoppingReturnsNothing) {
    Layer layer;
    sua.stop = SUA_STOPPING;
    sua_wakeup_event();
    EXPECT_EQ(sua_event_fetch(1, 0), nullptr);
    // Put back before the Layer is destroyed, so that its shutdown starts from the running state.
    sua.stop = SUA_RUNNING;
}

TEST(SuaEvents, AFullQueueReleasesTheRefusedEvent) {
    Layer layer;
    for (int i = 0; i < PORT_FIFO_LIMIT; ++i) ASSERT_EQ(sua_event_queue(made(SUA_MESSAGE_NEW)), 0);
    // Static, because lambdas without captures are needed as plain function pointers and may still
    // use it.
    static long live = 0;
    // Installed only after the queue is full, so the count covers the refused event and not those
    // already waiting.
    sipc_alloc_hooks_set(
        [](std::size_t size) -> void* {
            ++live;
            return std::malloc(size);
        },
        nullptr,
        [](void* memory) {
            if (memory != nullptr) --live;
            std::free(memory);
        });
    EXPECT_EQ(sua_event_queue(made(SUA_MESSAGE_NEW)), -1);
    sipc_alloc_hooks_set(nullptr, nullptr, nullptr);
    // Above 0 the refused event has leaked; below 0 something allocated before the hooks was
    // freed.
    EXPECT_EQ(live, 0);
    EXPECT_NE(layer.log().find("dropped: the event queue refused it"), std::string::npos);
}

TEST(SuaEvents, PipesRefuseNone) {
    char byte = 0;
    EXPECT_EQ(sua_pipe_send(nullptr, &byte, 1), -2);
    EXPECT_EQ(sua_pipe_recv(nullptr, &byte, 1), -2);
    EXPECT_EQ(sua_pipe_read_fd(nullptr), -2);
    EXPECT_EQ(sua_pipe_destroy(nullptr), -2);
    sua_pipe* pipe = sua_pipe_create();
    ASSERT_NE(pipe, nullptr);
    // Send and receive return the number of bytes moved, not 0 for success.
    EXPECT_EQ(sua_pipe_send(pipe, "w", 1), 1);
    EXPECT_EQ(sua_pipe_recv(pipe, &byte, 1), 1);
    EXPECT_EQ(byte, 'w');
    EXPECT_EQ(sua_pipe_destroy(pipe), 0);
}

}  // namespace
