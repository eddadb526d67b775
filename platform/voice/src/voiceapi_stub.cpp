// First cut of the voice library stand-in: every call succeeds and does nothing.
#include "voiceapi.h"

// Gives callers the full set of voice entry points without any line behind them: no call keeps
// state except the feature words, and no call waits. Status comes back as the return value, while
// most output pointers are left untouched, so a caller sees whatever it stored there beforehand.
// The feature words are zero until vnh_GetVoIPFeature() fills them, so that call has to come
// before anyone reads them.
uint32_t g_VoIP_Feature[2];

extern "C" {

int vnh_GetVoIPFeature() {
    g_VoIP_Feature[0] = 0;
    // The line count sits from bit 4 upwards, so two lines give 2 << 4 = 0x20.
    g_VoIP_Feature[1] = 2u << 4;  // two FXS lines from channel 0
    return 0;
}
int vnh_GetFxsEvent(int, int* event) {
    // The hook event polls do write their output, so a caller that reuses one variable across
    // polls doesn't see an old event again. A null pointer is accepted.
    if (event) *event = VNH_EVENT_NONE;
    return 0;
}
int vnh_GetFxoEvent(int, int* event) {
    if (event) *event = VNH_EVENT_NONE;
    return 0;
}
// Neither the event nor the payload is written: callers must clear both before polling, or an
// earlier value looks like a new event.
int vnh_GetDspEvent(int, int, uint32_t*, uint32_t*) {
    return 0;
}
int vnh_GetRfc2833RxEvent(int, int, uint32_t*) {
    return 0;
}
int vnh_GetFaxModemEvent(int, uint32_t*, uint32_t*, int) {
    return 0;
}
// The flag keeps the caller's value, so one initialised to 0 reads as no fax end.
int vnh_GetFaxEndDetect(int, uint32_t*) {
    return 0;
}
// The hook state is not written; a caller that starts from -1 still holds -1 after a successful
// return.
int vnh_GetPhoneState(int, long*) {
    return 0;
}
int vnh_OnHookAction(int) {
    return 0;
}
int vnh_OffHookAction(int) {
    return 0;
}
int vnh_SetPlayTone(int, int, int, int, int) {
    return 0;
}
int vnh_SetRingFxs(int, int) {
    return 0;
}
int vnh_SetSlicRingCadence(int, int, int) {
    return 0;
}
int vnh_SetLedDisplay(int, int, int) {
    return 0;
}
int vnh_enable_pcm(int, int) {
    return 0;
}
int vnh_SetPcmLoopMode(int, int, int, int) {
    return 0;
}
int vnh_SetTranSessionID(int, int, int) {
    return 0;
}
int vnh_SetRtpSessionState(int, int, int) {
    return 0;
}
int vnh_SetConference(const vnh_conference_t*) {
    return 0;
}
// The one call here whose plain answer is 1: for this check 1 means free and 0 busy, so returning
// 0 like its neighbours would refuse every resource.
int vnh_VoipResourceCheck(int, uint32_t) {
    return 1;
}
int vnh_DaaOffHook(int) {
    return 0;
}
int vnh_DaaOnHook(int) {
    return 0;
}
int vnh_InitDsp(int) {
    return 0;
}
int vnh_SetFlushFifo(int) {
    return 0;
}
int vnh_SetCountry(int) {
    return 0;
}
int vnh_SetCountryImpedance(int) {
    return 0;
}
int vnh_SetCountryTone(int) {
    return 0;
}
int vnh_SetUpdateTone(int, int, const vnh_tone_record_t*) {
    return 0;
}
int vnh_SetFlashHookTime(int, int, int, int) {
    return 0;
}
int vnh_SetPulseDigitDet(int, int, int, int, int, int, int) {
    return 0;
}
int vnh_qos_reset_dscp_priority() {
    return 0;
}
int vnh_QosSetDscpPriority(int, int) {
    return 0;
}
int vnh_SetRtpDscp(int) {
    return 0;
}
int vnh_SetSipDscp(int) {
    return 0;
}
int vnh_SetThresholdVadCng(int, int, int, int, int, int, int) {
    return 0;
}
int vnh_SetDtmfMode(int, int) {
    return 0;
}
int vnh_SetRfc2833PacketInterval(int, int, int, int) {
    return 0;
}
int vnh_SetG168Lec(int, int) {
    return 0;
}
int vnh_SetVbdEc(int, int, int, int) {
    return 0;
}
int vnh_SetEchoTail(int, int, int, int, int, int) {
    return 0;
}
int vnh_SetSpkAgc(int, int, int) {
    return 0;
}
int vnh_SetSpkAgcLvl(int, int) {
    return 0;
}
int vnh_SetSpkAgcGup(int, int) {
    return 0;
}
int vnh_SetSpkAgcGdown(int, int) {
    return 0;
}
int vnh_SetMicAgc(int, int, int) {
    return 0;
}
int vnh_SetMicAgcLvl(int, int) {
    return 0;
}
int vnh_SetMicAgcGup(int, int) {
    return 0;
}
int vnh_SetMicAgcGdown(int, int) {
    return 0;
}
int vnh_SetFaxModemDet(int, int) {
    return 0;
}
int vnh_SetAnswerToneDet(int, uint32_t, int, int) {
    return 0;
}
int vnh_SetSilenceDetThreshold(int, int, int) {
    return 0;
}
int vnh_SetFaxModemRfc2833(int, int, int, int) {
    return 0;
}
int vnh_SetVoiceGain(int, int, int) {
    return 0;
}
int vnh_SetDtmfCidParam(int, int, int, int, int, int, int, int) {
    return 0;
}
int vnh_SetFskArea(int, int) {
    return 0;
}
int vnh_debug(int) {
    return 0;
}
int vnh_VoipOpenTapiDebug(int) {
    return 0;
}
// This and the other record setters never dereference their pointer, so the caller's record is
// neither changed nor kept.
int vnh_SetRtpConfig(const vnh_rtp_config_t*) {
    return 0;
}
int vnh_SetRtcpConfig(const vnh_rtcp_config_t*) {
    return 0;
}
int vnh_SetRtpPayloadType(const vnh_payload_config_t*) {
    return 0;
}
int vnh_SetT38UdpConfig(const vnh_t38_udp_config_t*) {
    return 0;
}
int vnh_SetT38PayloadType(const vnh_t38_payload_config_t*) {
    return 0;
}
int vnh_SetRtpRfc2833(int, int, int, int) {
    return 0;
}
int vnh_GenCidAndFxsRing(int, int, const char*, const char*, const char*, int, int) {
    return 0;
}
// The state is not written, so a loop that waits for it to become 0 needs its own limit on polls.
int vnh_GetFskCidState(int, int*) {
    return 0;
}
int vnh_StopCid(int, int) {
    return 0;
}
int vnh_GenFskVmwi(int, const vnh_vmwi_t*, int) {
    return 0;
}
int vnh_SipInfoPlayTone(int, int, int, int) {
    return 0;
}
// The record is not filled in; one that was zeroed beforehand reads as no traffic.
int vnh_GetRtpRtcpStatistics(int, int, int, vnh_rtp_statistics_t*) {
    return 0;
}
int vnh_GetRtcpLogger(int, int, vnh_rtcp_logger_t*) {
    return 0;
}
// The status is the return value itself here, while vnh_GetPortLinkStatus() has an output pointer
// for it.
int vnh_GetPortStatus(int) {
    return 0;
}
int vnh_GetPortLinkStatus(int*) {
    return 0;
}
int vnh_SipRegister(int, int) {
    return 0;
}
int vnh_Print(int, const char*, const char*) {
    return 0;
}

}  // extern "C"
