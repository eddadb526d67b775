// The REGISTER interface: one registration per registrar binding of a line, its first
// REGISTER, refreshes with a new period (0 unregisters), lookup and deletion. Every
// REGISTER after the first is built from the previous one (same Call-ID, CSeq + 1, a new
// branch), so refreshes and challenged retries keep the registrar's binding.
//
//   int rid = sua_register_make_first(from, registrar, "", 3600, route, &reg, socket);
//   if (rid > 0) sua_register_post(rid, reg);
//   ... later, to unregister:
//   if (sua_register_make_refresh(rid, 0, &reg, 0) == 0) sua_register_post(rid, reg);
//
// The answers come back as SUA_REGISTRATION_SUCCESS and SUA_REGISTRATION_FAILURE; the
// automatic refresh and the retries after 401, 407 and 423 are sua_periodic_actions'.
// The caller holds the layer lock. Results: 0 (or a new id) or a negative SIP status.
#pragma once

struct sipc_message_record;
struct sua_reg_rec;

// Shortest and longest periods a refresh asks for; a first REGISTER has no upper bound.
constexpr int SUA_REGISTER_SHORTEST = 30;
constexpr int SUA_REGISTER_LONGEST = 3600;

// A new registration and its first REGISTER: the registration id, or -2 (From or
// registrar missing), -4 or the builder's error (the registration then stays, without
// REGISTER). expires 0 or less registers with period 0; below 30 asks for 30.
int sua_register_make_first(const char* from, const char* proxy, const char* contact, int expires,
                            const char* route, sipc_message_record** reg, int socket);
int sua_register_make_first_qvalue(const char* from, const char* proxy, const char* contact,
                                   int expires, const char* qvalue, const char* route,
                                   sipc_message_record** reg, int socket);
// The next REGISTER with a new period (0 unregisters, else 30..3600). The period is
// stored at once, even when the previous REGISTER still runs (-3). The last argument is
// not used. 0, -2, -3, -6 or the builder's error.
int sua_register_make_refresh(int rid, int expires, sipc_message_record** reg, int unused);
// Sends the REGISTER (built from the registration when null) in a new transaction. The
// REGISTER is the layer's, also when refused. 0, -2, -3, -6 or the transaction's error.
int sua_register_post(int rid, sipc_message_record* reg);
sua_reg_rec* sua_register_lookup(int rid);
// Unlinks and frees the registration; 0, -2 (rid below 1), -6.
int sua_register_delete(int rid);
// The next REGISTER of a registration (the first when it has no transaction yet).
int sua_register_build(sua_reg_rec* registration, sipc_message_record** reg);
