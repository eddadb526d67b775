// The layer's context: bringing it up and down, and the small start-up setters.
#include "sipua/sua.h"
#include "sipua/sua_stateless.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "callmgr/voip_ports.h"
#include "sipcore/alloc.h"
#include "sipcore/context.h"
#include "sipcore/port.h"
#include "sipcore/port_fifo.h"
#include "sipcore/text.h"
#include "sipcore/trace.h"
#include "sipcore/transaction.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_callback.h"
#include "sipua/sua_events.h"
#include "sipua/sua_nonce.h"
#include "sipua/sua_records.h"
#include "sipua/sua_services.h"
#include "sipua/sua_tl_tcp.h"
#include "sipua/sua_utils.h"
#include "sua_call_watch.h"
#include "sua_dialog_index.h"
#include "sua_internal.h"
#include "sua_layer_list.h"

// Shared by the whole layer. Being static it starts zeroed, so the pointers are null before the
// first sua_init.
sua_context sua;

namespace {

constexpr const char* kTraceSource = "sua";

// Process-wide values the context does not hold: they survive sua_quit and sua_init.
int g_ipv6_enabled = 0;
int g_max_itf_num = 0;

// Clamps the port count to 0..SUA_MAX_ITF, because sua_init uses it to index arrays of that size.
int servedLines() {
    return g_MaxVoIPPorts < 0 ? 0 : (g_MaxVoIPPorts > SUA_MAX_ITF ? SUA_MAX_ITF : g_MaxVoIPPorts);
}

template <typename T, typename Free>
void freeAll(T** head, Free release) {
    // The head is read afresh on each turn and the item is unlinked before release, so the loop
    // moves forward and no freed item stays reachable from the list.
    while (T* item = *head) {
        sua_list_unlink(head, item);
        release(item);
    }
}

}  // namespace

void sua_copy_text(char* buffer, int size, const char* text) {
    if (size <= 0) return;
    // One byte is kept back for the terminator, and null is copied as an empty text.
    sipc_str_copy_n(buffer, text != nullptr ? text : "", static_cast<std::size_t>(size - 1));
}

int sua_stop_state() {
    return sua_atomic_load(&sua.stop);
}

int sua_listen_socket(int itf_num) {
    // A number out of range gives -1, the same value as an interface with no socket, so callers
    // need one test.
    if (itf_num < 0 || itf_num >= SUA_MAX_ITF) return -1;
    return sua_atomic_load(&sua.listen_socket[itf_num]);
}

void sua_set_listen_socket(int itf_num, int socket) {
    if (itf_num >= 0 && itf_num < SUA_MAX_ITF)
        sua_atomic_store(&sua.listen_socket[itf_num], socket);
}

int sua_init() {
    // A running layer is stopped first, so that its worker never sees a cleared context.
    if (sua.sipc != nullptr && sua_stop_state() == SUA_RUNNING) sua_quit();
    // Wipes every pointer in the context, so whatever a running layer owned has to be released by
    // sua_quit first.
    std::memset(&sua, 0, sizeof sua);
    sua_stateless_reset();
    // Zero is a valid descriptor, so the cleared fields must be set to -1 to mean no socket.
    sua.listen_socket[0] = sua.listen_socket[1] = -1;
    sua.dscp = 26;
    for (int i = 0; i < servedLines(); ++i) {
        sua_copy_text(sua.ipv4_for_gateway[i], SUA_OPTION_TEXT_SIZE, "127.0.0.1");
        sua_copy_text(sua.ipv6_for_gateway[i], SUA_OPTION_TEXT_SIZE, SUA_DEFAULT_IPV6_GATEWAY);
    }
    sua_copy_text(sua.event_package, SUA_OPTION_TEXT_SIZE, "dialog");
    sua.user_agent = sipc_str_duplicate("sua/1.0");
    if (sua.user_agent == nullptr) return -4;
    sipc_list_reset(&sua.transactions);
    sua_layer_forget();
    sua_call_watch_reset();
    sua_dialog_index_reset();
    sua.cond = port_cond_new();
    // If the condition or the mutex cannot be made, what was allocated before it is given back and
    // its pointer nulled, so no stale pointer stays in the context.
    if (sua.cond == nullptr) {
        sipc_mem_release(sua.user_agent);
        sua.user_agent = nullptr;
        return -4;
    }
    sua.mutex = sua_mutex_new();
    if (sua.mutex == nullptr) {
        sipc_mem_release(sua.user_agent);
        sua.user_agent = nullptr;
        port_cond_free(sua.cond);
        sua.cond = nullptr;
        return -4;
    }
    sipc_context* core = nullptr;
    const int made = sipc_context_create(&core);
    if (made != 0) {
        SIPC_TRACE(1, "sua: Cannot initialize sipc!\n");
        return made;
    }
    // Done before the callbacks are installed, so that a callback can get from the core to this
    // context.
    sipc_context_set_user_data(core, &sua);
    sua_install_callbacks(core);
    sua.sipc = core;
    sua.wakeup_pipe = sua_pipe_create();
    if (sua.wakeup_pipe == nullptr) return -1;
    sua.event_pipe = sua_pipe_create();
    if (sua.event_pipe == nullptr) return -1;
    sua.event_fifo = port_fifo_new();
    if (sua.event_fifo == nullptr) return -4;
    sua.use_rport = 1;
    sua.dns_capabilities = 2;
    sua.keep_alive = 0;
    sua.spare = 0;
    // The table may have empty slots, which are skipped here and in the other loops over it.
    for (sua_tl_desc* transport : sua_transport_table)
        if (transport != nullptr) transport->init();
    return 0;
}

int _sipc_kill_transaction(sipc_list_head* list) {
    // Empties one of the core's transaction lists. A null list gives -2; transactions still
    // present at this point are traced and then freed.
    if (list == nullptr) return -2;
    if (sipc_list_count(list) > 0)
        SIPC_TRACE(2,
                   "module sfp: _sipc_kill_transaction transaction should be released by "
                   "modules!\n");
    while (auto* transaction =
               static_cast<sipc_transaction_record*>(sipc_list_element_at(list, 0))) {
        // Take it off this list first, so that the loop moves on whatever the core's
        // bookkeeping says.
        sipc_list_delete_at(list, 0);
        // The owner and the NAPTR record hang from the transaction, so they go before the
        // transaction itself.
        sua_transaction_owner_free(transaction);
        sua_naptr_free(transaction->naptr_record);
        sipc_transaction_release(transaction);
    }
    return 0;
}

void sua_quit() {
    // Makes a second call harmless: the state set at the end of the first one ends it here.
    if (sua_stop_state() == SUA_STOPPED) {
        SIPC_TRACE(2, "sua: already stopped!\n");
        return;
    }
    // The state is stored before the wakeups, so a worker that wakes finds the stop request
    // instead of going back to wait.
    sua_atomic_store(&sua.stop, SUA_STOPPING);
    sua_wakeup();
    sua_wakeup_event();
    // The worker is joined before anything is freed, because it uses the pipes, lists and locks
    // released below.
    if (sua.thread != nullptr) {
        if (port_thread_join(sua.thread) != 0) SIPC_TRACE(1, "sua: can't terminate thread!\n");
        sua.thread = nullptr;
    }
    sua_pipe_destroy(sua.wakeup_pipe);
    sua_pipe_destroy(sua.event_pipe);
    sua.wakeup_pipe = sua.event_pipe = nullptr;
    sipc_mem_release(sua.user_agent);
    sua.user_agent = nullptr;
    freeAll(&sua.calls, sua_call_free);
    freeAll(&sua.out_subscriptions, sua_out_subscription_free);
    freeAll(&sua.in_subscriptions, sua_in_subscription_free);
    sua_mutex_free(sua.mutex);
    sua.mutex = nullptr;
    port_cond_free(sua.cond);
    sua.cond = nullptr;
    freeAll(&sua.registrations, sua_reg_free);
    freeAll(&sua.publications, sua_pub_free);
    // The layer's own transactions go first, each taken off the list before it is freed. The
    // core's lists are emptied afterwards, and just then is the core context destroyed, since
    // those lists live inside it.
    while (auto* transaction =
               static_cast<sipc_transaction_record*>(sipc_list_element_at(&sua.transactions, 0))) {
        if (sua_transaction_terminated(transaction))
            SIPC_TRACE(4, "Release a terminated transaction\n");
        sipc_list_delete_at(&sua.transactions, 0);
        sua_layer_transaction_free(transaction);
    }
    sua_layer_forget();
    sua_call_watch_reset();
    sua_dialog_index_reset();
    if (sua.sipc != nullptr) {
        _sipc_kill_transaction(&sua.sipc->ict_list);
        _sipc_kill_transaction(&sua.sipc->nict_list);
        _sipc_kill_transaction(&sua.sipc->ist_list);
        _sipc_kill_transaction(&sua.sipc->nist_list);
        sipc_context_destroy(sua.sipc);
        sua.sipc = nullptr;
    }
    if (sua.event_fifo != nullptr) {
        // Events still queued are released one by one, since freeing the queue afterwards would
        // lose the pointers to them.
        while (auto* event = static_cast<sua_event*>(port_fifo_pop_nowait(sua.event_fifo)))
            sua_event_release(event);
        port_fifo_free(sua.event_fifo);
        sua.event_fifo = nullptr;
    }
    sua_nonce_store_clear();
    sua_auth_info_clear_all();
    for (sua_tl_desc* transport : sua_transport_table)
        if (transport != nullptr) transport->release();
    std::memset(&sua, 0, sizeof sua);
    sua.listen_socket[0] = sua.listen_socket[1] = -1;
    // Stored after the context is wiped, which would otherwise erase it. The sockets are likewise
    // put back to -1 after the wipe.
    sua_atomic_store(&sua.stop, SUA_STOPPED);
}

void sua_set_ipv6_use(int on) {
    sua_atomic_store(&g_ipv6_enabled, on);
}

int sua_ipv6_use() {
    return sua_atomic_load(&g_ipv6_enabled);
}

void sua_set_itf_count(int count) {
    sua_atomic_store(&g_max_itf_num, count);
    // A worker already waiting watches the sockets of the interfaces served before: it
    // takes the new count at once instead of after its wait.
    sua_wakeup();
}

int sua_itf_count() {
    return sua_atomic_load(&g_max_itf_num);
}

void sua_set_public_contact(const char* address, int port, int itf_num) {
    if (itf_num < 0 || itf_num >= SUA_MAX_ITF) return;
    SuaLockScope lock;
    for (sua_tl_desc* transport : sua_transport_table)
        if (transport != nullptr) transport->set_public_contact(address, port, itf_num);
}

void sua_store_user_agent(const char* text) {
    if (text == nullptr) return;
    // The new text is built before the lock is taken, and if that fails the old one stays. With
    // the lock held the old string is freed and replaced in one step. The text "phone" becomes
    // "phone (" followed by the suffix and ")".
    char* replaced = sua_format_new_string("%s (%s)", text, SUA_USER_AGENT_SUFFIX);
    if (replaced == nullptr) return;
    SuaLockScope lock;
    sipc_mem_release(sua.user_agent);
    sua.user_agent = replaced;
}

int sua_set_message_hook(sua_message_hook_fn hook) {
    SuaLockScope lock;
    sua.message_hook = hook;
    return 0;
}

const char* sua_version_text() {
    return "3.6.0";
}

int sua_itf_of_socket(int socket) {
    const int served = sua_itf_count();
    // A negative socket must be refused first, because an interface without a listen socket holds
    // -1 and would match it.
    if (served <= 0 || socket < 0) return -1;
    if (socket == sua_listen_socket(0)) return 0;
    if (served > 1 && socket == sua_listen_socket(1)) return 1;
    // A TCP connection belongs to the interface that accepted it.
    const int itf = sua_tcp_itf_of_connection(socket);
    // With one interface served, a connection accepted by interface 1 gives -1, since that
    // interface is no longer counted.
    return itf < served ? itf : -1;
}

int sua_local_address_for_itf(int family, char* buffer, int size, int itf_num) {
    return sua_guess_ip_for_via(family, buffer, size, itf_num);
}

int sua_is_private_address(const char* text) {
    // Returns 0 for a private or link-local IPv4 address and 1 for anything else, null included,
    // so a caller must test for 0 to find a private one.
    if (text == nullptr) return 1;
    if (std::strncmp(text, "192.168", 7) == 0 || std::strncmp(text, "10.", 3) == 0 ||
        std::strncmp(text, "169.254", 7) == 0)
        return 0;
    for (int second = 16; second <= 31; ++second) {
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "172.%d.", second);
        if (std::strncmp(text, prefix, 7) == 0) return 0;
    }
    return 1;
}

int sua_set_v6only(int socket) {
    const int on = 1;
    // Keeps the IPv6 socket from taking IPv4 traffic too, so an IPv4 socket can be bound to the
    // same port. Returns 0, or -1 with errno set.
    return setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
}
