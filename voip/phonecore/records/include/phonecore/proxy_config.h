// A proxy configuration: one registrar account of a line (registrar, identity, period,
// outbound proxy and registration state). A line has up to two, main (index 0) and backup
// (index 1), each tied to its proxy block of the line configuration.
#pragma once

#include <time.h>

#include "sipcore/list.h"

struct TessivoCore;

// Registration status codes (tessivo_proxy_config::reg_status).
enum tessivo_reg_status {
    REG_STATUS_NOT_REGISTERED = 0,
    REG_STATUS_ONGOING = 1,  // REGISTER sent while not registered
    REG_STATUS_REGISTERED = 2,
    REG_STATUS_REFRESHING = 3,  // registered, refresh sent
    REG_STATUS_FAILED = 4,
    REG_STATUS_CHALLENGED = 5,  // challenge answered, or expiry raised after 423
    REG_STATUS_STOPPED = 7,     // the call manager stopped
};

// Length of the contact and outbound proxy texts, NUL included.
constexpr int PROXY_TEXT_SIZE = 128;
// Registration period when none (or one of 0 or less) is given.
constexpr int PROXY_DEFAULT_EXPIRES = 600;

struct tessivo_proxy_config {
    TessivoCore* lc;
    char* reg_proxy;     // registrar URI
    char* domain_name;   // route of the registration
    char* reg_identity;  // address of record, as a name-address
    int reserved;        // cleared when the configuration is destroyed
    int reg_expires;     // seconds
    time_t reg_time;     // when REGISTER was last sent
    int rid;             // registration id of the user-agent layer; -1 before the first
    int commit;          // set by unregistering and refreshing, cleared when done
    int reg_sendregister;
    int auth_failed;                // a challenge could not be answered
    int registered;                 // the registrar holds the registration
    int publish;                    // always 0
    int index;                      // 0 main, 1 backup: the proxy block of the line configuration
    int reg_status;                 // tessivo_reg_status
    sipc_list_head service_routes;  // Service-Route texts of the last registration
    char contact[PROXY_TEXT_SIZE];  // empty unless the line uses a NAT address
    char outbound_proxy[PROXY_TEXT_SIZE];
    int outbound_port;
};
