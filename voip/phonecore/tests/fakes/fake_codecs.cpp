// Stand-ins for the codec table, the payload profile and the line's local RTP profile.
#include "phonecore/codec_table.h"
#include "phonecore/local_profile.h"

__attribute__((weak)) int dynamic_pt_set(int, int8_t) {
    return 0;
}
__attribute__((weak)) int dynamic_pt_check(void) {
    return 0;
}
__attribute__((weak)) void tessivo_core_setup_local_rtp_profile(TessivoCore*) {}
__attribute__((weak)) void payload_desc_destroy(payload_desc*) {}
__attribute__((weak)) int codec_name_by_pt(int, char*) {
    return -1;
}
__attribute__((weak)) void tessivo_rtp_profile_setup(void) {}
__attribute__((weak)) void tessivo_rtp_profile_teardown(void) {}
__attribute__((weak)) int codec_cfg_index_init(void) {
    return 2;
}
