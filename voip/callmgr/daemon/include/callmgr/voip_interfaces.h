// The VoIP network interfaces of the lines: which interface carries each line's SIP
// traffic, its address, and the check for a changed interface or address.
//
// A line takes, in this order: the LAN bridge "br0" when the control FIFO asked for it, the
// interface configured for the line, the candidate whose OMCI index the OMCI side gave the
// line, or the first candidate of the configured list that is up with an address (and, but
// for a ppp interface, has its carrier). Two lines with different interfaces make two VoIP
// interfaces (itf_num 0 and 1), each line on its own; otherwise both lines share interface
// 0. The choice is made anew by every full initialisation and SIP restart; a change seen
// later (netlink, the watchdog's check, the FIFO's "n0") only schedules a full restart.
#pragma once

// Chooses every line's interface and sets the number of VoIP interfaces.
void qlx_init_tessivo_voip_interface(void);
// The candidate whose OMCI index equals line `chid`'s (the last that does), into out.
void qlx_set_dual_sip_interface(char* out, int chid);
// The first usable candidate into out (size bytes); out stays as it was when none is.
void qlx_retreive_voip_if_name(char* out, int size);
// The number in "/sys/class/net/<name>/carrier": 1 carrier up, 0 down; -1 when unreadable.
int voip_get_net_link_status(const char* name);
// Like qlx_retreive_voip_if_name, printing what it finds, without looking at the carrier
// (the FIFO's "I").
void qlx_print_voip_if_name(char* out, int size);

namespace callmgr {

// Reads the address of VoIP interface `itf` (choosing an interface for its line first
// when it has none) and tells whether it differs from the line's bound address.
bool voipAddressChanged(int itf, char* address);

// The watchdog's periodic look at the interfaces: a line that found an interface, or an
// address that changed, schedules a full restart (1000 or 3000 ms).
void checkVoipInterfaces();

}  // namespace callmgr
