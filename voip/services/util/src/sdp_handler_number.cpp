// Numbers as new SDP texts.
#include "phonecore/sdp_handler.h"
#include "sipcore/text.h"

extern "C" char* sdp_handler_int_to_str(int value) {
    return sipc_str_from_int(value);
}
