// The voice library's records decoded field by field into JSON objects for the journal.
#pragma once

#include <string>

#include "voiceapi.h"

namespace voicesim {

std::string rtpConfigJson(const vnh_rtp_config_t& cfg);
std::string rtcpConfigJson(const vnh_rtcp_config_t& cfg);
std::string t38UdpConfigJson(const vnh_t38_udp_config_t& cfg);
std::string payloadConfigJson(const vnh_payload_config_t& cfg);
std::string t38PayloadConfigJson(const vnh_t38_payload_config_t& cfg);
std::string conferenceJson(const vnh_conference_t& conf);
std::string toneRecordJson(const vnh_tone_record_t& record);
std::string vmwiJson(const vnh_vmwi_t& record);

}  // namespace voicesim
