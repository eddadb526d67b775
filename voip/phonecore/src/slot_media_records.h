// The five media records of a call slot, built together.
#pragma once

#include "phonecore/media.h"

namespace phonecore {

struct SlotMediaRecords {
    vnh_rtp_config_t rtp;
    vnh_rtcp_config_t rtcp;
    vnh_t38_udp_config_t t38Udp;
    vnh_payload_config_t payload;
    vnh_t38_payload_config_t t38Payload;
};

// GetRtpCfgFromSession into `records`: 0, or -1 when they cannot be built.
inline int buildSlotMediaRecords(SlotMediaRecords& records, TessivoCore* lc, int ssid) {
    return GetRtpCfgFromSession(&records.rtp, &records.rtcp, &records.t38Udp, &records.payload,
                                &records.t38Payload, lc, ssid);
}

}  // namespace phonecore
