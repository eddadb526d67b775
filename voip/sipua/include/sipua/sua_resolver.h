// Name look-ups that never hold up their caller.
//
// The layer resolves host names (a registrar or proxy given by name, the host of a
// Contact) while it holds its lock, on the worker thread or on the main thread, which
// serves the handsets between its calls into the layer. A look-up the system's resolver
// runs can take as long as its DNS servers keep silent, so none runs there: names are
// resolved by background threads into a table of answers, and callers only read the
// table. A name asked for the first time (or again after its answer has aged) is queued
// and reported pending; the caller tries again later (a transaction's retransmission
// resends its request), by which time the answer is usually in.
//
//   std::string address;
//   switch (sua_resolve_name("registrar.example.net", AF_INET, &address)) {
//     case 0: ... use the numeric address ...
//     case SUA_NAME_PENDING: ... not sent yet, try again later ...
//     default: ... the name does not resolve (-12) ...
//   }
//
// An answer stays fresh for SUA_NAME_FRESH_SECONDS; after that it is still given while a
// new look-up refreshes it in the background. A name that did not resolve is reported so
// for SUA_NAME_RETRY_SECONDS before it is looked up again. The table holds
// SUA_NAME_TABLE_SIZE names; the one used least recently gives way to a new one. All of it
// is safe from any thread; the background threads take no lock but the table's own.
#pragma once

#include <string>
#include <vector>

// sua_resolve_name: the look-up runs and has no answer yet.
constexpr int SUA_NAME_PENDING = 1;
// sua_resolve_name: the name does not resolve (the layer's unknown-host status).
constexpr int SUA_NAME_UNKNOWN = -12;

constexpr int SUA_NAME_FRESH_SECONDS = 300;
constexpr int SUA_NAME_RETRY_SECONDS = 30;
constexpr int SUA_NAME_TABLE_SIZE = 32;

// The first numeric address (dotted or IPv6 text) of `name` for the family (AF_INET or
// AF_INET6). A numeric name is its own answer. 0 with the address; SUA_NAME_PENDING;
// SUA_NAME_UNKNOWN; -2 for no name. Never waits on the network.
[[nodiscard]] int sua_resolve_name(const char* name, int family, std::string* address);
// Every address of `name` for the family, in the resolver's order (a server's name may
// stand for several hosts, any of which may send on its behalf); as sua_resolve_name.
[[nodiscard]] int sua_resolve_name_all(const char* name, int family,
                                       std::vector<std::string>* addresses);

// Forgets every answer but those being looked up (tests).
void sua_resolver_forget();

// What looks a name up on the background threads: the system's resolver unless set (null
// sets it back). Tests give names answers of their own with it.
using sua_name_lookup_fn = std::vector<std::string> (*)(const std::string& name, int family);
void sua_resolver_set_lookup(sua_name_lookup_fn lookup);
