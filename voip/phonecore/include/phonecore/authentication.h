// Answers to 401 and 407 challenges: the credentials of the proxy block in use are brought
// into the user-agent layer for every realm of the challenge, which then resends the
// request.
#pragma once

#include "phonecore/line_core.h"

struct sipc_message_record;
struct sua_event;
struct tessivo_call;
struct tessivo_proxy_config;

// 1 when the user-agent layer holds (or could store) credentials for `name` and `realm`; 0
// when there are none and no configuration is given.
int tessivo_core_update_auth_info(int chid, tessivo_proxy_config* cfg, const char* name,
                                  const char* realm);
// 1 when credentials for every realm of the response's challenges are in place, else 0.
int tessivo_process_authentication(TessivoCore* lc, sipc_message_record* request,
                                   sipc_message_record* response, tessivo_proxy_config* cfg);
// Answers a challenged REGISTER.
void tessivo_register_authentication_required(TessivoCore* lc, sua_event* event);
// Answers a challenged request of a call; 0 when it was resent, -1 otherwise.
int tessivo_call_authentication_required(TessivoCore* lc, tessivo_call* call, sua_event* event);
