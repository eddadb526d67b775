// The voice library's conference entry of a call slot, from the slot's media records.
#include "phonecore/conference_entry.h"

#include <string.h>

#include "phonecore/call.h"
#include "phonecore/media.h"
#include "slot_media_records.h"

// Flattens the slot's RTP and payload records into one entry. Returns 0, or -1 when the records
// cannot be built; the entry is cleared beforehand, so a failure leaves it all zero rather than
// half filled.
int GetConfCfgFromSession(vnh_conference_entry_t* entry, TessivoCore* lc, int ssid) {
    *entry = vnh_conference_entry_t{};
    phonecore::SlotMediaRecords records;
    if (phonecore::buildSlotMediaRecords(records, lc, ssid) != 0) return -1;
    const vnh_rtp_config_t& rtp = records.rtp;
    const vnh_payload_config_t& payload = records.payload;
    entry->chid = static_cast<uint8_t>(rtp.chid);
    entry->sid = static_cast<uint8_t>(rtp.sid);
    entry->remIp = rtp.remIp;
    entry->extIp = rtp.extIp;
    entry->remPort = rtp.remPort;
    entry->extPort = rtp.extPort;
    entry->rfc2833_local_pt = rtp.rfc2833_local_pt;
    entry->rfc2833_remote_pt = rtp.rfc2833_remote_pt;
    entry->faxmodem_local_pt = rtp.faxmodem_local_pt;
    entry->faxmodem_remote_pt = rtp.faxmodem_remote_pt;
    entry->local_pt = payload.local_pt;
    entry->remote_pt = payload.remote_pt;
    entry->frames_per_packet = payload.frames_per_packet;
    // The T.38 flag comes from the call itself, not from the records, so the slot must hold a call
    // by the time this is reached.
    entry->t38 = lc->call[ssid]->image.ready ? 1 : 0;
    entry->codec_key = payload.codec_key;
    // The sizes are those of the destination, so the arrays in the records must be at least as
    // long as those of the entry.
    memcpy(entry->remIp6, rtp.remIp6, sizeof entry->remIp6);
    memcpy(entry->extIp6, rtp.extIp6, sizeof entry->extIp6);
    memcpy(entry->t38_setting, records.t38Payload.setting, sizeof entry->t38_setting);
    entry->ipv6 = rtp.ipv6;
    return 0;
}
