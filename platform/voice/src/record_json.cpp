// Record decoding for the journal: integers in the processor's order, IPv4 addresses in
// network order, IPv6 addresses as raw bytes, tone words big-endian.
#include "record_json.h"

#include <arpa/inet.h>

#include <cstring>

#include "json_object.h"

namespace voicesim {
namespace {

// An IPv4 address field in network byte order, as dotted text.
std::string ipv4Text(const uint32_t& field) {
    unsigned char bytes[4];
    // The bytes are taken in memory order, which for a network-order field is the order of the
    // dotted text, so no swap is needed on any processor.
    std::memcpy(bytes, &field, sizeof bytes);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

std::string ipv6Text(const uint8_t (&field)[16]) {
    // INET6_ADDRSTRLEN has room for the longest text and its NUL. The zero fill leaves an empty
    // string if nothing gets written.
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, field, text, sizeof text);
    return text;
}

// The addresses of a record: IPv4 fields when the IPv6 flag is 0, IPv6 fields when it is 1,
// both (and the flag) for any other value so that a wrong flag shows.
template <typename Record>
void addresses(JsonObject& json, const Record& cfg) {
    json.num("ipv6", cfg.ipv6);
    // The two tests are not each other's opposite: 0 passes only this one, 1 only the next, and a
    // flag of 2 passes both, which writes all four addresses.
    if (cfg.ipv6 != 1) {
        // The temporary strings live until the end of the statement, and str() has copied their
        // text by then.
        json.str("remIp", ipv4Text(cfg.remIp).c_str()).str("extIp", ipv4Text(cfg.extIp).c_str());
    }
    if (cfg.ipv6 != 0) {
        json.str("remIp6", ipv6Text(cfg.remIp6).c_str())
            .str("extIp6", ipv6Text(cfg.extIp6).c_str());
    }
}

// The fields every media endpoint record starts with: channel, session, addresses, ports.
template <typename Record>
void endpoint(JsonObject& json, const Record& cfg) {
    // Any record type with fields of these names can be passed. The order here sets the order in
    // the journal for all the records that share it.
    json.num("chid", cfg.chid).num("sid", cfg.sid);
    addresses(json, cfg);
    json.num("remPort", cfg.remPort).num("extPort", cfg.extPort);
}

// The telephone-event and fax/modem event payload types.
template <typename Record>
void eventPayloadTypes(JsonObject& json, const Record& cfg) {
    // Used for the RTP and conference records; the RTCP and T.38 UDP records are written without
    // these fields.
    json.num("rfc2833_local_pt", cfg.rfc2833_local_pt)
        .num("rfc2833_remote_pt", cfg.rfc2833_remote_pt)
        .num("faxmodem_local_pt", cfg.faxmodem_local_pt)
        .num("faxmodem_remote_pt", cfg.faxmodem_remote_pt);
}

uint32_t bigEndianWord(const uint8_t (&word)[4]) {
    // The casts come before the shifts because a byte is promoted to int, where a top byte of 0x80
    // or more would not fit after a shift by 24. The bytes 0, 0, 1, 0x90 give 400.
    return static_cast<uint32_t>(word[0]) << 24 | static_cast<uint32_t>(word[1]) << 16 |
           static_cast<uint32_t>(word[2]) << 8 | word[3];
}

std::string conferenceEntryJson(const vnh_conference_entry_t& e) {
    JsonObject json;
    endpoint(json, e);
    eventPayloadTypes(json, e);
    // t38_setting is written as an array of nine numbers even when t38 is 0, so entries have the
    // same keys whatever the mode.
    json.num("local_pt", e.local_pt)
        .num("remote_pt", e.remote_pt)
        .num("frames_per_packet", e.frames_per_packet)
        .num("t38", e.t38)
        .num("codec_key", e.codec_key)
        .raw("t38_setting", jsonArray(e.t38_setting, 9));
    return json.done();
}

}  // namespace

std::string rtpConfigJson(const vnh_rtp_config_t& cfg) {
    JsonObject json;
    endpoint(json, cfg);
    eventPayloadTypes(json, cfg);
    json.num("red_local_pt", cfg.red_local_pt)
        .num("red_remote_pt", cfg.red_remote_pt)
        .num("red_audio_depth", cfg.red_audio_depth)
        .num("red_rfc2833_depth", cfg.red_rfc2833_depth)
        .num("dsp_initial_values", cfg.dsp_initial_values)
        .num("init_seqno", cfg.init_seqno)
        .num("init_ssrc", cfg.init_ssrc)
        .num("init_timestamp", cfg.init_timestamp);
    return json.done();
}

std::string rtcpConfigJson(const vnh_rtcp_config_t& cfg) {
    JsonObject json;
    endpoint(json, cfg);
    // The interval is journaled as stored in the record; nothing here starts a timer from it.
    json.num("interval_ms", cfg.interval_ms).num("arg", cfg.arg);
    return json.done();
}

std::string t38UdpConfigJson(const vnh_t38_udp_config_t& cfg) {
    JsonObject json;
    endpoint(json, cfg);
    return json.done();
}

std::string payloadConfigJson(const vnh_payload_config_t& cfg) {
    JsonObject json;
    // Channel and session are written directly rather than through endpoint(), which would also
    // write addresses and ports.
    json.num("chid", cfg.chid)
        .num("sid", cfg.sid)
        .num("codec_key", cfg.codec_key)
        .num("codec_key2", cfg.codec_key2)
        .num("local_pt", cfg.local_pt)
        .num("remote_pt", cfg.remote_pt)
        .num("vbd_codec", cfg.vbd_codec)
        .num("vbd_local_pt", cfg.vbd_local_pt)
        .num("vbd_remote_pt", cfg.vbd_remote_pt)
        .num("cfg_a", cfg.cfg_a)
        .num("cfg_b", cfg.cfg_b)
        .num("cfg_c", cfg.cfg_c)
        .num("cfg_d", cfg.cfg_d)
        .num("cfg_e", cfg.cfg_e)
        .num("cfg_f", cfg.cfg_f)
        .num("cfg_g", cfg.cfg_g)
        .num("frames_per_packet", cfg.frames_per_packet)
        .num("frames_per_packet2", cfg.frames_per_packet2)
        .num("max_strict_delay", cfg.max_strict_delay)
        .num("wb_option", cfg.wb_option)
        .num("enable", cfg.enable);
    return json.done();
}

std::string t38PayloadConfigJson(const vnh_t38_payload_config_t& cfg) {
    JsonObject json;
    json.num("chid", cfg.chid)
        .num("sid", cfg.sid)
        .raw("setting", jsonArray(cfg.setting, 9))
        .num("version", cfg.version);
    return json.done();
}

std::string conferenceJson(const vnh_conference_t& conf) {
    JsonObject json;
    json.num("chid", conf.chid).num("on", conf.on);
    // Static and value-initialised, so it is an all-zero pattern built once for the comparison
    // below.
    static const vnh_conference_entry_t kEmpty{};
    for (int i = 0; i < 2; ++i) {
        const char* name = i == 0 ? "entry0" : "entry1";
        // An entry counts as empty only if all its bytes are zero. One non-zero field, even just
        // chid, gets the whole entry written out.
        if (std::memcmp(&conf.entry[i], &kEmpty, sizeof kEmpty) == 0) {
            json.null(name);
        } else {
            json.raw(name, conferenceEntryJson(conf.entry[i]));
        }
    }
    return json.done();
}

std::string toneRecordJson(const vnh_tone_record_t& record) {
    uint32_t words[324];
    // The words are bytes in big-endian order whatever the processor, so each is converted before
    // any is used.
    for (int i = 0; i < 324; ++i) words[i] = bigEndianWord(record.word[i]);
    int tail = 0;
    // Words 0 to 19 are written out below; from word 20 on only the number of non-zero ones is
    // kept, at most 304, which keeps the entry short while still showing that more data was there.
    for (int i = 20; i < 324; ++i) tail += words[i] != 0;
    JsonObject json;
    // Words 2 to 10 are the cadence, 12 to 15 the frequencies and 16 to 19 the levels. All four
    // frequency and level slots are written whatever count word 11 holds.
    json.num("type", words[0])
        .num("segments", words[1])
        .raw("cadence", jsonArray(words + 2, 9))
        .num("frequencies", words[11])
        .raw("frequency", jsonArray(words + 12, 4))
        .raw("level", jsonArray(words + 16, 4))
        .num("nonzero_tail_words", tail);
    return json.done();
}

std::string vmwiJson(const vnh_vmwi_t& record) {
    // The array is put together by hand because jsonArray handles only numbers.
    std::string items = "[";
    for (int i = 0; i < 5; ++i) {
        if (i) items += ',';
        JsonObject item;
        // The field's own size is the limit, so a text that fills it without a NUL is still read
        // correctly.
        item.num("param", record.item[i].param)
            .text("text", record.item[i].text, sizeof record.item[i].text);
        items += item.done();
    }
    items += "]";
    JsonObject json;
    // All five items are written, unused ones included, so an item's position in the array matches
    // its index in the record.
    json.num("chid", record.chid).num("type", record.type).raw("items", items);
    return json.done();
}

}  // namespace voicesim
