// Internal calls from the unit's FXO port to an FXS line: the "fxo<N>_to_fxs" user at the
// unit's own address names FXO port N.
#pragma once

#include "phonecore/call.h"

struct sipc_name_addr;

// N when the URI's host is line 0's bound address and its user is "fxo<N>_to_fxs" with N a
// port the unit has among its FXO ports (the ports after the FXS ones in the voice
// library's feature word); -1 otherwise, also for no URI.
int qlx_fxo_to_fxs_port_from_uri(const sipc_name_addr* uri);
// The FXO port an incoming call came from (the test above on the local URI of the call's
// dialog), or -1: no call, no dialog id above 0, no dialog, or not such a call.
int qlx_call_fxo_to_fxs_port(const tessivo_call* call);
