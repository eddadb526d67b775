// What the TCP transport's sources share: the connection table, its lock, and the slot
// helpers. Every helper here expects the table lock to be held by its caller.
#pragma once

#include <netdb.h>

#include <cstddef>
#include <mutex>

#include "sipua/sua_tl_tcp.h"

extern sua_tcp_slot tcp_socket_tab[SUA_TCP_SLOTS];
// Guards tcp_socket_tab. Taken after the layer lock when both are held, never before it.
extern std::mutex tcp_table_mutex;

// Writability of a socket without waiting: 1 still connecting (not writable), 0
// connected, -1 failed.
int _tcp_tl_connect_state(int socket);
// Closes the slot's socket, releases its buffer and frees the slot.
void _tcp_tl_close_slot(int index);
// The first used slot whose peer is host (any case) and port; -1 when none.
int _tcp_tl_find_slot(const char* host, int port);
// The index of a free slot, or -1.
int sua_tcp_free_slot();
// A non-blocking stream socket of the resolved address's family (IPv6 ones IPv6-only);
// -1 after tracing why.
int sua_tcp_socket(const addrinfo* address);
// Makes a slot of a connected or connecting socket, with TCP_NODELAY set; the slot index.
int sua_tcp_take_slot(int index, int socket, const char* remote_ip, int remote_port, int incoming);
// _tcp_tl_connect: the host is a name whose look-up has no answer yet.
constexpr int kConnectNamePending = -2;
// A slot connected (or still connecting) to host and port: one already open to that
// address, or a new non-blocking connection; -1, or kConnectNamePending.
int _tcp_tl_connect(const char* host, int port);
// Writes every byte on the slot's connection within SUA_TCP_WRITE_BOUND_MS; 0 or -1.
int _tcp_tl_write_all(int index, const char* data, std::size_t length);

// Holds the table lock for a scope.
class SuaTcpTableLock {
  public:
    SuaTcpTableLock() { tcp_table_mutex.lock(); }
    ~SuaTcpTableLock() { tcp_table_mutex.unlock(); }
    SuaTcpTableLock(const SuaTcpTableLock&) = delete;
    SuaTcpTableLock& operator=(const SuaTcpTableLock&) = delete;
};

// Makes every registration due at once (after a broken connection this side opened).
// The caller holds the layer lock.
void sua_register_force_refresh();
