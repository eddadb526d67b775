/* Helpers of the phone core's SDP handler. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* `value` in decimal in a new 16-byte buffer taken through the SIP allocation hooks (the
 * caller releases it with sipc_mem_release); NULL when memory runs out. */
char* sdp_handler_int_to_str(int value);

#ifdef __cplusplus
}
#endif
