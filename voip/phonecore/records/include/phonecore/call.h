// A call of one session of a line: its SIP identifiers, its SDP context, the negotiated
// streams, its call and fax states and its call-log entry.
//
// A line holds at most one call per call slot (TessivoCore::call); the record is zeroed
// on creation, lives in its slot until the session ends and then, in state
// LCStateEnded, as the session's previous call.
#pragma once

#include <stdint.h>
#include <sys/time.h>
#include <time.h>

struct TessivoCore;
struct tessivo_call_log;
struct tessivo_proxy_config;
struct sdp_context;

// Length of a stream's remote address text, NUL included.
constexpr int STREAM_ADDRESS_SIZE = 128;
// Modes of a G.711.1 mode set.
constexpr int WB_MODE_SET_SIZE = 4;

// The negotiated media of one stream, written by the offer and answer checks and read by
// the media set-up.
struct tessivo_stream_params {
    int ready;        // 1 when negotiated
    int media_index;  // SDP media line
    int local_port;
    int remote_port;
    uint32_t remote_ip;  // IPv4 in network order; 0 when the address is not IPv4
    char remote_addr[STREAM_ADDRESS_SIZE];
    int pt;         // payload type on the local side
    int remote_pt;  // payload type of the remote side
    int codec_key;  // codec-table key; CODEC_KEY_T38 for T.38
    int dtmf_local_pt;
    int dtmf_remote_pt;
    int vbd_enabled;
    int vbd_local_pt;
    int vbd_remote_pt;
    int vbd_codec;  // 0 PCMU, 8 PCMA
    int red_enabled;
    int red_local_pt;
    int red_remote_pt;
    uint8_t wb_option[WB_MODE_SET_SIZE];  // negotiated G.711.1 mode set; 0: no mode
};

// Call states (tessivo_call::state), written through SetCallState.
enum tessivo_call_state {
    LCStateInit = 0,
    LCStateRinging = 1,         // incoming call presented, or outgoing call ringing
    LCStateConnected = 2,       // media started
    LCStateFaxPending = 3,      // fax re-INVITE sent
    LCStateUpdateAnswered = 4,  // session update answered, waiting for the ACK
    LCStateHoldPending = 5,     // hold re-INVITE sent
    LCStateHeld = 6,            // hold answered
    LCStateResume = 7,          // resume re-INVITE sent
    LCStateHeldByRemote = 9,    // the far end's hold offer answered
    LCStateHeldByRemoteAcked = 10,
    LCStateRemoteUpdate = 11,     // the far end's offer without hold answered
    LCStateUpdateAnswered2 = 12,  // connected call with changed media answered
    LCStateEnded = 13,            // the record is the session's previous call
};

// Fax states (tessivo_call::fax_state); 6 and 8 count as fax, 7 and 9 as modem.
enum tessivo_fax_state {
    FAX_IDLE = 0,
    FAX_RUN2 = 6,   // fax transport
    MODEM_RUN = 7,  // modem transport
    FAX_RUN3 = 8,
    MODEM_RUN2 = 9,
};

struct tessivo_call {
    TessivoCore* lc;  // owner line
    tessivo_stream_params audio;
    tessivo_stream_params image;  // T.38
    int dir;                      // tessivo_call_direction
    tessivo_call_log* log;        // created with the call
    int cid;                      // call id of the user-agent layer; -1 until started
    int did;                      // dialog id; -1 until known
    int tid;                      // INVITE transaction the next answer goes to
    sdp_context* sdpctx;          // owned; its `call` points back here
    time_t start_time;
    int state;                    // tessivo_call_state
    int auth_failed;              // a challenge to one of the call's requests could not be answered
    timeval ring_start;           // when an incoming call was presented (qlx_timer_now)
    int fax_state;                // tessivo_fax_state
    tessivo_proxy_config* proxy;  // the configuration the call went through; null: local
    int no_offer;                 // the incoming INVITE carried no SDP
    timeval setup_start;          // creation time (qlx_timer_now), for the set-up delay
    char* from;                   // user part of From (shared with the log entry)
    char* to;                     // user part of To
    unsigned csv_key;             // key of the call's line in the csv call-log store
    time_t end_time;
    int duration;    // seconds
    int last_cseq;   // CSeq number of the last acknowledged 200
    int conf_focus;  // the next resume offers the proxy contact as conference focus
};
