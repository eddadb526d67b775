// What the SDP rewrites use of the phone core: its decimal number formatter.
#pragma once

// A new text (allocation hooks) holding value in decimal; null when memory runs out.
extern "C" char* sdp_handler_int_to_str(int value);
