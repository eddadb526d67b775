// Small helpers of the line logic: dial buffers, hook status and the dial tone to play.
#include <string.h>

#include "callmgr/flash_config.h"
#include "callmgr/line_state.h"
#include "phonecore/uglib.h"
#include "voiceapi.h"

namespace {

namespace flash = callmgr::flash;

// The country whose dial tone tells whether calls are forwarded unconditionally.
constexpr uint32_t kCountryWithForwardingTone = 6;

}  // namespace

// Both buffers are zeroed over their full size, so no digit of an earlier number stays behind the
// new ones, and the lengths and the flag go back to 0 with them.
void ResetDialData(TessivoCore* lc) {
    memset(lc->dial_code, 0, sizeof lc->dial_code);
    lc->dial_code_len = 0;
    memset(lc->dial_data, 0, sizeof lc->dial_data);
    lc->dial_data_index = 0;
    lc->dial_state = 0;
}

int GetHookStatus(int chid, long* status) {
    long hook = 0;
    const int result = vnh_GetPhoneState(chid, &hook);
    if (result != 0) {
        QLX_SIP_LOG(QLX_LOG_WARNING, "GetHookStatus faile\n");
        return result;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "GetHookStatus: %ld\n", hook);
    *status = hook;
    return static_cast<int>(hook);
}

// The country decides first: in country 6 the tone depends only on whether the line has a
// forwarding number, and the feature flags are not read. Elsewhere message waiting is tested
// before the special condition, so flags 0x88, with both bits set, give the voicemail tone.
int get_dialtone_type(TessivoCore* lc) {
    if (flash::read(flash::country) == kCountryWithForwardingTone)
        return flash::readText(flash::cfu_number, lc->chid).empty() ? VNH_TONE_DIAL
                                                                    : VNH_TONE_SPECIAL_DIAL;
    if (lc->fxsfeatureFlags & FXS_MESSAGE_WAITING) {
        QLX_SIP_LOG(QLX_LOG_INFO, "play FXS_VOICEMAIL_TONE \n");
        return VNH_TONE_VOICEMAIL;
    }
    if (lc->fxsfeatureFlags & FXS_SPECIAL_CONDITION) {
        QLX_SIP_LOG(QLX_LOG_INFO, "DSPCODEC_TONE_CUSTOM_TONE1 \n");
        return VNH_TONE_CUSTOM;
    }
    QLX_SIP_LOG(QLX_LOG_INFO, "DSPCODEC_TONE_DIAL \n");
    return VNH_TONE_DIAL;
}
