// SDP accessors: what each getter finds at each level and position, the result codes of
// the set, add and delete operations, and who owns what is set.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "alloc_probe.h"
#include "sdp_test_support.h"
#include "sipcore/sdp_accessors.h"

namespace {

using sdp_test::describe;
using sdp_test::dup;
using sdp_test::parse;

// Levels count from -1 for the session, so 0 is the audio media, 1 the image media and 2 lies past
// the end. The session and the audio media carry different values for the same kinds of line,
// which exposes a getter that reads the wrong level. The image media has just an attribute, so its
// other optional lines are the not-found cases.
const std::string kTwoMedia =
    "v=0\r\no=- 1 2 IN IP4 10.0.0.1\r\ns=call\r\ni=sess\r\nu=http://u.example/\r\ne=a@x\r\n"
    "p=+1\r\nc=IN IP4 10.0.0.1\r\nb=AS:64\r\nt=1 2\r\nr=7d 1h\r\nz=0 -1h\r\nk=clear:s\r\n"
    "a=tool:x\r\n"
    "m=audio 4000/2 RTP/AVP 0 8\r\ni=voice\r\nc=IN IP4 10.0.0.2/3/4\r\nb=AS:80\r\nk=prompt\r\n"
    "a=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n"
    "m=image 5000 udptl t38\r\na=T38FaxVersion:0\r\n";

TEST(SdpAccessors, GettersByLevelAndPosition) {
    auto [owned, status] = parse(kTwoMedia);
    ASSERT_EQ(status, 0);
    // A borrowed pointer, valid as long as the owner above it lives; the getters in the table
    // capture this one.
    const sdp_message_record* s = owned.get();
    using Get = std::function<const char*()>;
    // Wrapping each getter with its arguments already bound lets getters with different parameter
    // lists share one table and one loop.
    struct Case {
        const char* name;
        Get get;
        const char* expected;  // null: nothing found
    };
    const Case cases[] = {
        {"version", [&] { return sdp_message_version_get(s); }, "0"},
        {"origin user", [&] { return sdp_message_origin_user_get(s); }, "-"},
        {"origin session id", [&] { return sdp_message_origin_session_id_get(s); }, "1"},
        {"origin version", [&] { return sdp_message_origin_session_version_get(s); }, "2"},
        {"origin nettype", [&] { return sdp_message_origin_nettype_get(s); }, "IN"},
        {"origin addrtype", [&] { return sdp_message_origin_addrtype_get(s); }, "IP4"},
        {"origin address", [&] { return sdp_message_origin_address_get(s); }, "10.0.0.1"},
        {"session name", [&] { return sdp_message_session_name_get(s); }, "call"},
        {"uri", [&] { return sdp_message_uri_get(s); }, "http://u.example/"},
        {"zone", [&] { return sdp_message_zone_get(s); }, "0 -1h"},
        {"info -1", [&] { return sdp_message_info_get(s, -1); }, "sess"},
        {"info 0", [&] { return sdp_message_info_get(s, 0); }, "voice"},
        {"info 1 (none)", [&] { return sdp_message_info_get(s, 1); }, nullptr},
        {"info 2 (no media)", [&] { return sdp_message_info_get(s, 2); }, nullptr},
        {"info -2", [&] { return sdp_message_info_get(s, -2); }, nullptr},
        {"email 0", [&] { return sdp_message_email_at(s, 0); }, "a@x"},
        {"email 1", [&] { return sdp_message_email_at(s, 1); }, nullptr},
        {"email -1", [&] { return sdp_message_email_at(s, -1); }, nullptr},
        {"phone 0", [&] { return sdp_message_phone_at(s, 0); }, "+1"},
        {"time start 0", [&] { return sdp_message_time_start_get(s, 0); }, "1"},
        {"time stop 0", [&] { return sdp_message_time_stop_get(s, 0); }, "2"},
        {"time start 1", [&] { return sdp_message_time_start_get(s, 1); }, nullptr},
        {"repeat 0 0", [&] { return sdp_message_repeat_at(s, 0, 0); }, "7d 1h"},
        {"repeat 0 1", [&] { return sdp_message_repeat_at(s, 0, 1); }, nullptr},
        {"repeat 1 0", [&] { return sdp_message_repeat_at(s, 1, 0); }, nullptr},
        {"session connection, any position",
         [&] { return sdp_message_connection_address_get(s, -1, 5); }, "10.0.0.1"},
        {"session connection ttl", [&] { return sdp_message_connection_ttl_get(s, -1, 0); },
         nullptr},
        {"media connection nettype", [&] { return sdp_message_connection_nettype_get(s, 0, 0); },
         "IN"},
        {"media connection addrtype", [&] { return sdp_message_connection_addrtype_get(s, 0, 0); },
         "IP4"},
        {"media connection address", [&] { return sdp_message_connection_address_get(s, 0, 0); },
         "10.0.0.2"},
        {"media connection ttl", [&] { return sdp_message_connection_ttl_get(s, 0, 0); }, "3"},
        {"media connection count", [&] { return sdp_message_connection_count_get(s, 0, 0); }, "4"},
        {"media connection 1", [&] { return sdp_message_connection_address_get(s, 0, 1); },
         nullptr},
        {"connection of a media without one",
         [&] { return sdp_message_connection_address_get(s, 1, 0); }, nullptr},
        {"connection of no media", [&] { return sdp_message_connection_address_get(s, 2, 0); },
         nullptr},
        {"bandwidth type -1", [&] { return sdp_message_bandwidth_type_get(s, -1, 0); }, "AS"},
        {"bandwidth value -1", [&] { return sdp_message_bandwidth_value_get(s, -1, 0); }, "64"},
        {"bandwidth value 0", [&] { return sdp_message_bandwidth_value_get(s, 0, 0); }, "80"},
        {"bandwidth value 0 1", [&] { return sdp_message_bandwidth_value_get(s, 0, 1); }, nullptr},
        {"key method -1", [&] { return sdp_message_key_method_get(s, -1); }, "clear"},
        {"key value -1", [&] { return sdp_message_key_value_get(s, -1); }, "s"},
        {"key method 0", [&] { return sdp_message_key_method_get(s, 0); }, "prompt"},
        {"key value 0", [&] { return sdp_message_key_value_get(s, 0); }, nullptr},
        {"key method 1 (none)", [&] { return sdp_message_key_method_get(s, 1); }, nullptr},
        {"attribute name -1", [&] { return sdp_message_attribute_name_get(s, -1, 0); }, "tool"},
        {"attribute value -1", [&] { return sdp_message_attribute_value_get(s, -1, 0); }, "x"},
        {"attribute name 0 1", [&] { return sdp_message_attribute_name_get(s, 0, 1); }, "sendrecv"},
        {"attribute value 0 1", [&] { return sdp_message_attribute_value_get(s, 0, 1); }, nullptr},
        {"attribute name 1 0", [&] { return sdp_message_attribute_name_get(s, 1, 0); },
         "T38FaxVersion"},
        {"attribute name 2 0", [&] { return sdp_message_attribute_name_get(s, 2, 0); }, nullptr},
        {"media type 0", [&] { return sdp_message_media_type_get(s, 0); }, "audio"},
        {"media port 0", [&] { return sdp_message_media_port_get(s, 0); }, "4000"},
        {"media port count 0", [&] { return sdp_message_media_port_count_get(s, 0); }, "2"},
        {"media proto 0", [&] { return sdp_message_media_proto_get(s, 0); }, "RTP/AVP"},
        {"media type 1", [&] { return sdp_message_media_type_get(s, 1); }, "image"},
        {"media port count 1", [&] { return sdp_message_media_port_count_get(s, 1); }, nullptr},
        {"media type 2", [&] { return sdp_message_media_type_get(s, 2); }, nullptr},
        {"media type -1", [&] { return sdp_message_media_type_get(s, -1); }, nullptr},
        {"payload 0 1", [&] { return sdp_message_payload_at(s, 0, 1); }, "8"},
        {"payload 0 2", [&] { return sdp_message_payload_at(s, 0, 2); }, nullptr},
        {"payload 1 0", [&] { return sdp_message_payload_at(s, 1, 0); }, "t38"},
        {"payload 3 0", [&] { return sdp_message_payload_at(s, 3, 0); }, nullptr},
        {"no description", [&] { return sdp_message_attribute_name_get(nullptr, -1, 0); }, nullptr},
        {"no description, version", [&] { return sdp_message_version_get(nullptr); }, nullptr},
    };
    for (const auto& c : cases) {
        const char* got = c.get();
        // Null and an empty text are kept apart: an empty string returned for something absent
        // fails here.
        if (c.expected == nullptr)
            EXPECT_EQ(got, nullptr) << c.name;
        else
            EXPECT_STREQ(got, c.expected) << c.name;
    }
}

TEST(SdpAccessors, RefusedEditsChangeNothing) {
    // Each call is refused: the description stays as it was and the caller keeps the texts
    // it passed (given back here).
    std::vector<char*> given;
    // Duplicates a text and remembers the pointer, so the loop can release it after the refused
    // call. The lambda returns the pointer by value, so later growth of the vector does not affect
    // it.
    auto give = [&](const char* text) { return given.emplace_back(dup(text)); };
    using Call = std::function<int(sdp_message_record*)>;
    // The call receives the parsed description even when the case passes null instead; the loop
    // can then check in the same way that nothing changed.
    struct Case {
        const char* name;
        Call call;
        int expected;
    };
    // The codes are not uniform, and callers may depend on the differences. A null description
    // gives -2, but -1 from the session name setter. A level past the last media gives -1 from the
    // operations that also work on the session, but -2 from the port and payload ones, where -1
    // means a bad payload position. Deleting an attribute past the last one answers 0 and removes
    // nothing.
    const Case cases[] = {
        {"beyond -2", [](auto* s) { return sdp_message_beyond_media(s, -2); }, -1},
        {"beyond 2", [](auto* s) { return sdp_message_beyond_media(s, 2); }, -1},
        {"beyond, no description", [](auto*) { return sdp_message_beyond_media(nullptr, -1); }, -2},
        {"version, no description",
         [&](auto*) { return sdp_message_version_set(nullptr, give("1")); }, -2},
        {"session name, no description",
         [&](auto*) { return sdp_message_session_name_set(nullptr, give("x")); }, -1},
        {"origin, no description",
         [&](auto*) {
             // Six texts are passed at once; on refusal all of them stay with the caller, so a
             // setter must not take over some of them before it has checked the description.
             return sdp_message_origin_set(nullptr, give("-"), give("1"), give("1"), give("IN"),
                                           give("IP4"), give("h"));
         },
         -2},
        {"uri, no description", [&](auto*) { return sdp_message_uri_set(nullptr, give("u")); }, -2},
        {"email, no description", [&](auto*) { return sdp_message_email_add(nullptr, give("e")); },
         -2},
        {"time, no description",
         [&](auto*) { return sdp_message_time_add(nullptr, give("0"), give("0")); }, -2},
        {"repeat, no time record", [&](auto* s) { return sdp_message_repeat_add(s, 1, give("1")); },
         -1},
        {"repeat, negative time", [&](auto* s) { return sdp_message_repeat_add(s, -1, give("1")); },
         -1},
        {"info, no media", [&](auto* s) { return sdp_message_info_set(s, 2, give("i")); }, -1},
        {"info, no description",
         [&](auto*) { return sdp_message_info_set(nullptr, -1, give("i")); }, -2},
        {"attribute, no media",
         [&](auto* s) { return sdp_message_attribute_add(s, 2, give("a"), nullptr); }, -1},
        {"attribute, level -2",
         [&](auto* s) { return sdp_message_attribute_add(s, -2, give("a"), give("v")); }, -1},
        {"attribute, no description",
         [&](auto*) { return sdp_message_attribute_add(nullptr, -1, give("a"), nullptr); }, -2},
        {"connection, no media",
         [&](auto* s) {
             // The trailing nulls are the ttl and the count, which a connection may lack; the
             // refusal is due to the level alone.
             return sdp_message_connection_add(s, 2, give("IN"), give("IP4"), give("h"), nullptr,
                                               nullptr);
         },
         -1},
        {"bandwidth, no media",
         [&](auto* s) { return sdp_message_bandwidth_add(s, 2, give("AS"), give("1")); }, -1},
        {"key, no media",
         [&](auto* s) { return sdp_message_key_add(s, 2, give("prompt"), nullptr); }, -1},
        {"delete named, no media",
         [](auto* s) { return sdp_message_attribute_delete_named(s, 2, "sendrecv"); }, -1},
        {"delete named, no name",
         [](auto* s) { return sdp_message_attribute_delete_named(s, 0, nullptr); }, -2},
        {"delete named, no description",
         [](auto*) { return sdp_message_attribute_delete_named(nullptr, 0, "x"); }, -2},
        {"delete, past the last attribute",
         [](auto* s) { return sdp_message_attribute_delete(s, 0, nullptr, 7); }, 0},
        {"delete, no media", [](auto* s) { return sdp_message_attribute_delete(s, 2, "x", 0); },
         -1},
        {"media, no description",
         [&](auto*) {
             return sdp_message_media_add(nullptr, give("audio"), give("1"), nullptr,
                                          give("RTP/AVP"));
         },
         -2},
        {"port, no media", [&](auto* s) { return sdp_message_media_port_set(s, 2, give("1")); },
         -2},
        {"payload, no media", [&](auto* s) { return sdp_message_payload_add(s, 2, give("0")); },
         -2},
        {"payload, no description",
         [&](auto*) { return sdp_message_payload_add(nullptr, 0, give("0")); }, -2},
        {"payload delete past the last",
         [](auto* s) { return sdp_message_payload_delete(s, 0, 2); }, -1},
        {"payload delete at -1", [](auto* s) { return sdp_message_payload_delete(s, 0, -1); }, -1},
        {"payload delete, no media", [](auto* s) { return sdp_message_payload_delete(s, 2, 0); },
         -2},
    };
    // Each case gets a freshly parsed description, so an edit that wrongly went through cannot
    // disturb the cases after it.
    for (const auto& c : cases) {
        auto [sdp, status] = parse(kTwoMedia);
        ASSERT_EQ(status, 0);
        // A textual snapshot taken before the call; comparing it afterwards catches a change
        // anywhere in the description, not just in the field the call aimed at.
        const std::string before = describe(sdp.get());
        EXPECT_EQ(c.call(sdp.get()), c.expected) << c.name;
        EXPECT_EQ(describe(sdp.get()), before) << c.name;
        // Releasing the texts here is correct only because the call was refused. Had an operation
        // kept one of them, the description would release it a second time when it is destroyed.
        for (char* text : given) sipc_mem_release(text);
        // Emptied so that the next case does not release these pointers again.
        given.clear();
    }
}

TEST(SdpAccessors, LevelWalkVisitsSessionThenEveryMedia) {
    auto [sdp, status] = parse(kTwoMedia);
    ASSERT_EQ(status, 0);
    std::vector<std::string> names;
    // The bounds check drives the walk: levels -1, 0 and 1 answer 0 and level 2 answers -1, which
    // ends it. The body builds a string from attribute 0 of each level, so the description used
    // here must have at least one attribute at every level; a null would not be a valid source for
    // a string.
    for (int level = -1; sdp_message_beyond_media(sdp.get(), level) == 0; ++level)
        names.push_back(sdp_message_attribute_name_get(sdp.get(), level, 0));
    EXPECT_EQ(names, (std::vector<std::string>{"tool", "rtpmap", "T38FaxVersion"}));
}

TEST(SdpAccessors, DeletingAttributes) {
    // The name to delete appears first and fourth, with an upper-case variant between them, so the
    // cases can show both that repeats are removed and that case matters.
    const std::string media =
        "v=0\r\no=- 1 1 IN IP4 h\r\ns=-\r\nt=0 0\r\nm=audio 1 RTP/AVP 0\r\n"
        "a=sendrecv\r\na=rtpmap:0 PCMU/8000\r\na=SENDRECV\r\na=sendrecv\r\n"
        "a=ptime:20\r\n";
    // The unchanged part of the expected description, shared by all cases. A tilde marks an absent
    // value, as with the port count here and the attributes without a colon.
    const std::string head = "v(0) o(-,1,1,IN,IP4,h) s(-) t(0,0)r[] | m(audio,1,~,RTP/AVP)[0]";
    // The two fields select between two ways of deleting: a name with position -1 removes by name,
    // and a null name removes the single attribute at the zero-based position.
    struct Case {
        const char* name;
        const char* attribute;
        int pos;
        std::string left;
    };
    // Deleting "sendrecv" removes positions 0 and 3 and leaves "SENDRECV" at 2. By position, 1
    // removes rtpmap and 4, the last of five, removes ptime. The remaining attributes keep their
    // order.
    const Case cases[] = {
        {"every attribute of that name, case counts", "sendrecv", -1,
         head + " a(rtpmap,0 PCMU/8000) a(SENDRECV,~) a(ptime,20)"},
        {"the one at a position", nullptr, 1,
         head + " a(sendrecv,~) a(SENDRECV,~) a(sendrecv,~) a(ptime,20)"},
        {"the last one", nullptr, 4,
         head + " a(sendrecv,~) a(rtpmap,0 PCMU/8000) a(SENDRECV,~) a(sendrecv,~)"},
        {"a name that is not there", "inactive", -1,
         head + " a(sendrecv,~) a(rtpmap,0 PCMU/8000) a(SENDRECV,~) a(sendrecv,~) a(ptime,20)"},
    };
    for (const auto& c : cases) {
        auto [sdp, status] = parse(media);
        ASSERT_EQ(status, 0);
        // Zero is expected in every case, including the name that is not present, so the result
        // does not tell a caller whether anything was removed.
        EXPECT_EQ(sdp_message_attribute_delete(sdp.get(), 0, c.attribute, c.pos), 0) << c.name;
        EXPECT_EQ(describe(sdp.get()), c.left) << c.name;
    }
}

TEST(SdpAccessors, SetAndSingleSlotAddsReplaceAndReleaseTheOldValue) {
    // Created before the parse, with the description confined to the inner block, so the final
    // balance covers parsing, each edit and the destruction.
    sipc_test::AllocProbe probe;
    {
        auto [sdp, status] = parse(kTwoMedia);
        ASSERT_EQ(status, 0);
        auto* s = sdp.get();
        // Remembered only to compare addresses. The add below releases this record when it
        // replaces it, so it must not be dereferenced afterwards.
        sdp_connection_record* before = sdp_message_connection_at(s, -1, 0);
        EXPECT_EQ(
            sdp_message_connection_add(s, -1, dup("IN"), dup("IP6"), dup("::1"), nullptr, nullptr),
            0);
        EXPECT_NE(sdp_message_connection_at(s, -1, 0), before);
        EXPECT_STREQ(sdp_message_connection_address_get(s, -1, 0), "::1");
        // The audio media already has a key, k=prompt without a value; the single slot is replaced
        // as a whole, and k=base64:a2V5 appears in the written text instead of a second k line.
        EXPECT_EQ(sdp_message_key_add(s, 0, dup("base64"), dup("a2V5")), 0);
        EXPECT_EQ(sdp_message_version_set(s, dup("1")), 0);
        EXPECT_EQ(sdp_message_origin_set(s, dup("u"), dup("2"), dup("3"), dup("IN"), dup("IP4"),
                                         dup("h")),
                  0);
        EXPECT_EQ(sdp_message_session_name_set(s, dup("new")), 0);
        EXPECT_EQ(sdp_message_info_set(s, 0, dup("fax")), 0);
        EXPECT_EQ(sdp_message_media_port_set(s, 1, dup("6000")), 0);
        // Removes payload 0 from the list "0 8" and leaves "8". The rtpmap attribute for payload 0
        // stays, as the written text below shows: payloads and attributes are edited
        // independently.
        EXPECT_EQ(sdp_message_payload_delete(s, 0, 0), 0);
        // Repeats are appended to the given time record, so r=1d 1h is written after the existing
        // r=7d 1h.
        EXPECT_EQ(sdp_message_repeat_add(s, 0, dup("1d 1h")), 0);
        // A media connection is appended, not replaced.
        EXPECT_EQ(sdp_message_connection_add(s, 0, dup("IN"), dup("IP4"), dup("10.9.9.9"), nullptr,
                                             nullptr),
                  0);
        EXPECT_STREQ(sdp_message_connection_address_get(s, 0, 1), "10.9.9.9");
        // The text that was set is the one stored, not a copy.
        char* zone = dup("1 2");
        EXPECT_EQ(sdp_message_zone_set(s, zone), 0);
        // Compares the pointers themselves. Setting hands over ownership, so the caller must not
        // release the text after a successful call.
        EXPECT_EQ(sdp_message_zone_get(s), zone);
        // One comparison of the whole output checks the edits together with their neighbours:
        // lines that were not touched, such as the session's bandwidth and key, must come out as
        // they were parsed, and in the same order.
        EXPECT_EQ(sdp_test::written(s),
                  "v=1\r\no=u 2 3 IN IP4 h\r\ns=new\r\ni=sess\r\nu=http://u.example/\r\ne=a@x\r\n"
                  "p=+1\r\nc=IN IP6 ::1\r\nb=AS:64\r\nt=1 2\r\nr=7d 1h\r\nr=1d 1h\r\nz=1 2\r\n"
                  "k=clear:s\r\na=tool:x\r\n"
                  "m=audio 4000/2 RTP/AVP 8\r\ni=fax\r\nc=IN IP4 10.0.0.2/3/4\r\n"
                  "c=IN IP4 10.9.9.9\r\nb=AS:80\r\nk=base64:a2V5\r\n"
                  "a=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n"
                  "m=image 6000 udptl t38\r\na=T38FaxVersion:0\r\n");
    }
    // A replaced value that was not released would leave this above zero. That covers the old
    // connection, key, origin, version, name, info, port and zone as well as the deleted payload.
    EXPECT_EQ(probe.outstanding(), 0);
}

// Each add receives one real text and null for its other text arguments, so ownership of a single
// pointer is all that has to be followed.
TEST(SdpAccessors, OutOfMemoryLeavesTheDescriptionAndTheTextsToTheCaller) {
    using Add = std::function<int(sdp_message_record*, char*)>;
    // Connection appears twice because the two levels store it differently: a media appends to a
    // list, while the session replaces its one slot. In the second case a failed allocation must
    // leave the old session connection in place.
    const Add adds[] = {
        [](auto* s, char* t) { return sdp_message_attribute_add(s, 0, t, nullptr); },
        [](auto* s, char* t) { return sdp_message_bandwidth_add(s, -1, t, nullptr); },
        [](auto* s, char* t) {
            return sdp_message_connection_add(s, 0, t, nullptr, nullptr, nullptr, nullptr);
        },
        [](auto* s, char* t) {
            return sdp_message_connection_add(s, -1, t, nullptr, nullptr, nullptr, nullptr);
        },
        [](auto* s, char* t) { return sdp_message_key_add(s, -1, t, nullptr); },
        [](auto* s, char* t) { return sdp_message_time_add(s, t, nullptr); },
        [](auto* s, char* t) { return sdp_message_media_add(s, t, nullptr, nullptr, nullptr); },
        [](auto* s, char* t) { return sdp_message_email_add(s, t); },
        [](auto* s, char* t) { return sdp_message_payload_add(s, 1, t); },
        [](auto* s, char* t) { return sdp_message_repeat_add(s, 0, t); },
    };
    for (const auto& add : adds) {
        // The record, then (for adds that need one) the list node cannot be allocated.
        for (long failAt : {0L, 1L}) {
            // The description and the text are created before the probe, so that their own
            // allocations do not use up the failure count; position 0 is then the first allocation
            // made by the add itself.
            auto [sdp, status] = parse(kTwoMedia);
            ASSERT_EQ(status, 0);
            const std::string before = describe(sdp.get());
            char* text = dup("x");
            sipc_test::AllocProbe probe(failAt);
            int result = add(sdp.get(), text);
            // After a success the description owns the text, so this path leaves without releasing
            // it.
            if (result == 0) continue;  // one allocation only: it did not fail at 1
            EXPECT_EQ(result, -4);
            // Nothing half-built may be linked in: when the record was allocated but its list node
            // was not, the description must look as though the add had not been called.
            EXPECT_EQ(describe(sdp.get()), before);
            EXPECT_STREQ(text, "x");  // still the caller's
            // In that same case the add itself has to release the record it had already allocated,
            // since the caller gets only the error code and no pointer to it.
            EXPECT_EQ(probe.outstanding(), 0);
            // A failed add does not take over the text, so releasing it remains the caller's duty.
            sipc_mem_release(text);
        }
    }
}

}  // namespace
