// The TCP transport: the second transport descriptor (name "TCP", protocol 6). It
// listens on each VoIP interface's socket, accepts connections, opens outgoing ones
// without blocking, keeps them all in a table of SUA_TCP_SLOTS connections, reuses a
// connection to the same address and port (and answers a request on the connection it
// came in on), frames the byte stream into messages (sipua/sua_tcp_framing.h) and keeps
// its connections alive from the worker's keep-alive cycle.
//
// Threads: the worker reads (accepts, receives, closes) without the layer lock; senders
// hold the layer lock on the worker or the main thread. The table has a lock of its own,
// taken inside the operations and never held while the layer lock is taken; received
// messages are handed on after it is released. A write to a peer that stops reading
// gives up after SUA_TCP_WRITE_BOUND_MS and closes that connection.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "sipua/sua_tcp_framing.h"
#include "sipua/sua_tl.h"

constexpr int SUA_TCP_SLOTS = 200;
constexpr int SUA_TCP_LISTEN_BACKLOG = 128;
// Longest time one send may wait for a connection to take its bytes.
constexpr int SUA_TCP_WRITE_BOUND_MS = 500;
// The step in which a blocked send waits for writability.
constexpr int SUA_TCP_WRITE_STEP_MS = 10;
constexpr int SUA_TCP_REMOTE_IP_SIZE = 65;

// One connection. A slot is free while its socket is -1.
struct sua_tcp_slot {
    int socket;
    sockaddr_storage pending_address;        // peer of an outgoing connect still in progress
    socklen_t pending_length;                // non-zero exactly while that connect is pending
    char remote_ip[SUA_TCP_REMOTE_IP_SIZE];  // numeric peer address (or the host opened for)
    int remote_port;
    char* rbuf;  // receive buffer (allocation hooks), null until the first receive
    int rbuf_size;
    int rbuf_length;
    int incoming;              // 1 accepted from a peer, 0 opened by this side
    int itf;                   // interface whose listener accepted it; -1 when opened here
    std::int32_t last_active;  // layer-clock seconds of the last bytes received (or opening)
};

// The TCP transport's descriptor.
extern sua_tl_desc sua_tl_tcp;

// How one receive on a connection ended.
enum sua_tcp_receive_result {
    SUA_TCP_RECEIVED,  // bytes read and framed (or nothing to read now); keep it open
    SUA_TCP_ENDED,     // the peer closed it, or it failed: close it
    SUA_TCP_BROKEN,    // the byte stream cannot be framed: close it
};

// One receive on a connection's socket into its buffer, then every whole message framed
// from it goes to `deliver` (while the caller holds whatever keeps the slot alive). The
// socket must be non-blocking. When the stream broke, *broken (when given) tells how the
// message that broke it, at the front of the slot's buffer, is to be answered.
sua_tcp_receive_result sua_tcp_slot_receive(sua_tcp_slot* slot, sua_tcp_deliver_fn deliver,
                                            void* user, sua_tcp_frame* broken = nullptr);

// The VoIP interface whose listener accepted the connection on that socket: answers to
// requests that came in on it are built with that interface's address; -1 for any other
// socket.
int sua_tcp_itf_of_connection(int socket);

// Test access: the slot index holding the socket, and a copy of a slot (under the table
// lock); -1 / false when none.
int sua_tcp_slot_of_socket(int socket);
bool sua_tcp_slot_copy(int index, sua_tcp_slot* copy);
