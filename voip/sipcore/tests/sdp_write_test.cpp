// SDP writer and copy: the order and form of the written lines, refusing incomplete
// records, growing past the first buffer, and the copy as write-then-read.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "alloc_probe.h"
#include "sdp_test_support.h"
#include "sipcore/sdp_accessors.h"

namespace {

using sdp_test::describe;
using sdp_test::dup;
using sdp_test::parse;
using sdp_test::written;

// Lines stand in the order the writer produces, which is what makes a byte for byte comparison
// with the input possible. It has two times with a repeat on the first alone, so a repeat attached
// to the wrong time would change the text.
const std::string kFull =
    "v=0\r\no=alice 2890844526 2890842807 IN IP4 10.47.16.5\r\ns=SDP Seminar\r\n"
    "i=A Seminar\r\nu=http://www.example.com/seminars/sdp.pdf\r\ne=j.doe@example.com\r\n"
    "p=+1 617 555-6011\r\nc=IN IP4 224.2.17.12/127/2\r\nb=CT:128\r\n"
    "t=2873397496 2873404696\r\nr=7d 1h 0 25h\r\nt=0 0\r\nz=2882844526 -1h 2898848070 0\r\n"
    "k=clear:secret\r\na=recvonly\r\n"
    "m=audio 49170/2 RTP/AVP 0 8\r\ni=voice\r\nc=IN IP4 10.0.0.2\r\nc=IN IP4 10.0.0.3/5\r\n"
    "b=AS:64\r\nk=prompt\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n"
    "m=image 5000 udptl t38\r\na=T38FaxVersion:0\r\n";

TEST(SdpWrite, EveryLineInItsPlaceRoundTrips) {
    auto [sdp, status] = parse(kFull);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(written(sdp.get()), kFull);
}

// Builds the record without the reader, so a mistake that reader and writer share cannot hide
// here. Each dup() text is handed over to the record, which releases it when it is destroyed.
TEST(SdpWrite, RecordBuiltWithAccessors) {
    auto sdp = sdp_test::makeSdp();
    auto* s = sdp.get();
    ASSERT_EQ(sdp_message_version_set(s, dup("0")), 0);
    ASSERT_EQ(sdp_message_origin_set(s, dup("-"), dup("42"), dup("43"), dup("IN"), dup("IP4"),
                                     dup("192.0.2.10")),
              0);
    ASSERT_EQ(sdp_message_session_name_set(s, dup("call")), 0);
    // Position -1 means the session, and 0 in the calls below means the first media. The two null
    // arguments are ttl and count, so no slash follows the address.
    ASSERT_EQ(sdp_message_connection_add(s, -1, dup("IN"), dup("IP4"), dup("192.0.2.10"), nullptr,
                                         nullptr),
              0);
    ASSERT_EQ(sdp_message_time_add(s, dup("0"), dup("0")), 0);
    // The null third text is the port count. The m= line then has 40000 without a slash. The media
    // must exist before payloads and attributes are added at position 0.
    ASSERT_EQ(sdp_message_media_add(s, dup("audio"), dup("40000"), nullptr, dup("RTP/AVP")), 0);
    for (const char* payload : {"0", "8", "101"})
        ASSERT_EQ(sdp_message_payload_add(s, 0, dup(payload)), 0);
    ASSERT_EQ(sdp_message_attribute_add(s, 0, dup("rtpmap"), dup("101 telephone-event/8000")), 0);
    // A null value writes the name alone, a=sendrecv, where the rtpmap line above has a colon and
    // its value.
    ASSERT_EQ(sdp_message_attribute_add(s, 0, dup("sendrecv"), nullptr), 0);
    EXPECT_EQ(written(s),
              "v=0\r\no=- 42 43 IN IP4 192.0.2.10\r\ns=call\r\nc=IN IP4 192.0.2.10\r\nt=0 0\r\n"
              "m=audio 40000 RTP/AVP 0 8 101\r\na=rtpmap:101 telephone-event/8000\r\n"
              "a=sendrecv\r\n");
}

TEST(SdpWrite, IncompleteRecordsAreRefused) {
    using Knock = std::function<void(sdp_message_record*)>;
    // Looks the media up in the record it is given, because each case works on a freshly parsed
    // one.
    auto media = [](sdp_message_record* s) {
        return static_cast<sdp_media_record*>(sipc_list_element_at(&s->media, 0));
    };
    auto first = [](const sipc_list_head& list) { return sipc_list_element_at(&list, 0); };
    // Each removes one required field (or puts a line end into one) of a complete record.
    auto clear = [](char*& field) { sipc_mem_release(field), field = nullptr; };
    // Written as it is, this value would end its line early and b=x would become a line of its
    // own. The writer has to refuse it.
    auto lineEnd = [](char*& field) { sipc_mem_release(field), field = dup("a\r\nb=x"); };
    struct Case {
        const char* name;
        Knock knock;
    };
    // A knock changes one field and leaves the rest complete, so a refusal can be traced to that
    // field.
    const Case cases[] = {
        {"version", [&](auto* s) { clear(s->version); }},
        {"origin user", [&](auto* s) { clear(s->origin_user); }},
        {"origin address", [&](auto* s) { clear(s->origin_address); }},
        {"time start",
         [&](auto* s) { clear(static_cast<sdp_time_record*>(first(s->times))->start); }},
        {"repeat",
         [&](auto* s) {
             auto* time = static_cast<sdp_time_record*>(first(s->times));
             // Works on the slot inside the list node. The node and the count stay, and the list
             // then has a null element, which the writer must notice instead of skipping.
             clear(*reinterpret_cast<char**>(&time->repeats.first->element));
         }},
        {"session connection address", [&](auto* s) { clear(s->connection->address); }},
        {"media connection type",
         [&](auto* s) {
             clear(static_cast<sdp_connection_record*>(first(media(s)->connections))->nettype);
         }},
        {"bandwidth value",
         [&](auto* s) { clear(static_cast<sdp_bandwidth_record*>(first(s->bandwidths))->value); }},
        {"key method", [&](auto* s) { clear(media(s)->key->method); }},
        {"attribute name",
         [&](auto* s) { clear(static_cast<sdp_attribute_record*>(first(s->attributes))->name); }},
        {"media protocol", [&](auto* s) { clear(media(s)->protocol); }},
        {"media port", [&](auto* s) { clear(media(s)->port); }},
        {"payload",
         [&](auto* s) { clear(*reinterpret_cast<char**>(&media(s)->payloads.first->element)); }},
        {"line end in the session name", [&](auto* s) { lineEnd(s->session_name); }},
        {"line end in an attribute value",
         [&](auto* s) {
             lineEnd(static_cast<sdp_attribute_record*>(first(s->attributes))->value);
         }},
    };
    // Contains every part that a knock reaches into, such as a repeat, a media connection and a
    // media key. Taking one out would make its knock follow a null pointer.
    const std::string text =
        "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\n"
        "b=AS:64\r\nt=0 0\r\nr=1\r\na=tool:x\r\n"
        "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 10.0.0.2\r\nk=prompt\r\n";
    for (const auto& c : cases) {
        auto [sdp, status] = parse(text);
        ASSERT_EQ(status, 0);
        c.knock(sdp.get());
        // Starts after the knock, which uses the allocation hooks itself. The count then covers
        // the writer alone and shows that its partly filled buffer was released.
        sipc_test::AllocProbe probe;
        char* out = reinterpret_cast<char*>(&probe);  // must come back null
        EXPECT_EQ(sdp_message_to_str(sdp.get(), &out), -1) << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
        EXPECT_EQ(probe.outstanding(), 0) << c.name;
    }
    char* out = nullptr;
    EXPECT_EQ(sdp_message_to_str(nullptr, &out), -1);
}

TEST(SdpWrite, GrowsPastTheFirstBuffer) {
    std::string text =
        "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";
    // Each line takes 36 to 38 bytes, so 400 of them make about 15000, and the buffer has to grow
    // with text already in it.
    for (int i = 0; i < 400; ++i)
        text += "a=fmtp:" + std::to_string(i) + " mode=" + std::string(20, 'x') + "\r\n";
    // Guards the test itself: if the lines were made shorter, it would stop here rather than pass
    // without making the buffer grow.
    ASSERT_GT(text.size(), 4000u * 2);
    auto [sdp, status] = parse(text);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(written(sdp.get()), text);
}

TEST(SdpWrite, RunningOutOfMemoryGivesNoText) {
    auto [sdp, status] = parse(kFull);
    ASSERT_EQ(status, 0);
    // Armed after the parse, so that index 0 is the writer's first allocation.
    sipc_test::AllocProbe probe(0);
    char* out = nullptr;
    // Running out of memory gives -4, apart from the -1 for an incomplete record.
    EXPECT_EQ(sdp_message_to_str(sdp.get(), &out), -4);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(probe.outstanding(), 0);
}

TEST(SdpClone, EqualsWriteThenRead) {
    const std::string texts[] = {
        kFull,
        // Bare LF, a dropped tail and a media connection after the attributes.
        "v=0\no=- 1 1 IN IP4 10.0.0.1\nt=0 0\nm=audio 4000 RTP/AVP 0\na=x\nc=IN IP4 1.2.3.4\n"
        "m=video 1 RTP/AVP 96\n",
    };
    for (const auto& text : texts) {
        auto [source, status] = parse(text);
        ASSERT_EQ(status, 0);
        sdp_message_record* copy = nullptr;
        ASSERT_EQ(sdp_message_clone(source.get(), &copy), 0);
        // Takes over the copy at once, so it is destroyed even when a check below fails.
        sdp_test::SdpPtr owned(copy);
        auto reread = parse(written(source.get()));
        EXPECT_EQ(describe(copy), describe(reread.sdp.get()));
        // The source must already be free of what the reader dropped. In the second text m=video
        // never entered the record, so the copy has nothing more to lose.
        EXPECT_EQ(describe(copy), describe(source.get()));
        // Compares the pointers, not the characters. Equal pointers would mean that both records
        // release the same text.
        EXPECT_NE(copy->version, source->version);  // its own texts
    }
}

TEST(SdpClone, FailsWithoutCopy) {
    // A record without a time record is written without t=, which the reader refuses.
    auto sdp = sdp_test::makeSdp();
    ASSERT_EQ(sdp_message_version_set(sdp.get(), dup("0")), 0);
    ASSERT_EQ(sdp_message_origin_set(sdp.get(), dup("-"), dup("1"), dup("1"), dup("IN"), dup("IP4"),
                                     dup("10.0.0.1")),
              0);
    // Starts as a pointer that is not null, so the null check below proves that clone wrote to it.
    // The record still belongs to sdp, and nothing is lost by overwriting this variable.
    sdp_message_record* copy = sdp.get();
    EXPECT_EQ(sdp_message_clone(sdp.get(), &copy), -1);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(sdp_message_clone(nullptr, &copy), -1);

    // Out of memory at any step: no copy and nothing left behind.
    auto [source, status] = parse(kFull);
    ASSERT_EQ(status, 0);
    for (long failAt = 0;; ++failAt) {
        sipc_test::AllocProbe probe(failAt);
        // Covers the allocations of writing and of reading back in one count, as the copy goes
        // through both.
        int result = sdp_message_clone(source.get(), &copy);
        if (result == 0) {
            sdp_message_destroy(copy);
            EXPECT_EQ(probe.outstanding(), 0);
            break;
        }
        // Clone reports -1 for each failure, including those where the writer itself would give
        // -4, so a caller cannot tell the cause from the result.
        EXPECT_EQ(result, -1);
        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(probe.outstanding(), 0) << failAt;
    }
}

}  // namespace
