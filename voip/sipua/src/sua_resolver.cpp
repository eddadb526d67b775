// Name look-ups off the callers' path: a table of answers filled by background threads.
#include "sipua/sua_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Look-ups that may run at once: one name whose servers keep silent leaves the others
// a thread.
constexpr int kLookupThreads = 2;

using Clock = std::chrono::steady_clock;

enum class State { queued, running, resolved, failed };

struct Entry {
    std::string name;  // lower case
    int family;
    State state;
    // The answer, every address in the resolver's order (resolved, or kept while a
    // refresh runs); empty for none.
    std::vector<std::string> addresses;
    Clock::time_point answered;  // when the last look-up ended
    Clock::time_point used;      // when a caller last asked
};

// The numeric addresses of name for the family, each once, by the system's resolver
// (which may take as long as the DNS servers let it); none when it does not resolve.
std::vector<std::string> systemLookUp(const std::string& name, int family) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0) {
        for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
            char numeric[NI_MAXHOST];
            if (getnameinfo(entry->ai_addr, entry->ai_addrlen, numeric, sizeof numeric, nullptr, 0,
                            NI_NUMERICHOST) == 0 &&
                std::find(addresses.begin(), addresses.end(), numeric) == addresses.end())
                addresses.emplace_back(numeric);
        }
    }
    if (found != nullptr) freeaddrinfo(found);
    return addresses;
}

std::atomic<sua_name_lookup_fn> g_lookUp{systemLookUp};

// The table and its threads. Made once and never destroyed: a thread may be inside a
// look-up that outlasts everything else, even the process's exit.
class Resolver {
  public:
    static Resolver& instance() {
        static Resolver* resolver = new Resolver();
        return *resolver;
    }

    int resolve(const std::string& name, int family, std::vector<std::string>* addresses) {
        std::unique_lock<std::mutex> lock(mutex_);
        const Clock::time_point now = Clock::now();
        Entry* entry = find(name, family);
        if (entry == nullptr) {
            entry = make(name, family, now);
            if (entry == nullptr) return SUA_NAME_UNKNOWN;  // every entry is being looked up
            queue(entry);
            return SUA_NAME_PENDING;
        }
        entry->used = now;
        switch (entry->state) {
            case State::queued:
            case State::running:
                // A refresh: the old answer serves until the new one is in.
                if (entry->addresses.empty()) return SUA_NAME_PENDING;
                *addresses = entry->addresses;
                return 0;
            case State::resolved:
                if (now - entry->answered >= std::chrono::seconds(SUA_NAME_FRESH_SECONDS))
                    queue(entry);
                *addresses = entry->addresses;
                return 0;
            case State::failed:
                if (now - entry->answered < std::chrono::seconds(SUA_NAME_RETRY_SECONDS))
                    return SUA_NAME_UNKNOWN;
                queue(entry);
                return SUA_NAME_PENDING;
        }
        return SUA_NAME_UNKNOWN;
    }

    void forget() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Entries being looked up stay: their threads write into them.
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [](const Entry& e) { return e.state != State::running; }),
                       entries_.end());
    }

  private:
    Resolver() {
        entries_.reserve(SUA_NAME_TABLE_SIZE);
        for (int i = 0; i < kLookupThreads; ++i) std::thread([this] { serve(); }).detach();
    }

    Entry* find(const std::string& name, int family) {
        for (Entry& entry : entries_)
            if (entry.family == family && entry.name == name) return &entry;
        return nullptr;
    }

    // A new entry, in a free place or in that of the entry used least recently that no
    // thread is looking up; null when every entry is being looked up.
    Entry* make(const std::string& name, int family, Clock::time_point now) {
        Entry fresh{name, family, State::queued, {}, now, now};
        if (entries_.size() < static_cast<std::size_t>(SUA_NAME_TABLE_SIZE)) {
            entries_.push_back(fresh);
            return &entries_.back();
        }
        Entry* oldest = nullptr;
        for (Entry& entry : entries_) {
            if (entry.state == State::running || entry.state == State::queued) continue;
            if (oldest == nullptr || entry.used < oldest->used) oldest = &entry;
        }
        if (oldest == nullptr) return nullptr;
        *oldest = fresh;
        return oldest;
    }

    void queue(Entry* entry) {
        entry->state = State::queued;
        wake_.notify_one();
    }

    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Entry* next = nullptr;
            wake_.wait(lock, [&] {
                for (Entry& entry : entries_)
                    if (entry.state == State::queued &&
                        (next == nullptr || entry.used < next->used))
                        next = &entry;
                return next != nullptr;
            });
            next->state = State::running;
            const std::string name = next->name;
            const int family = next->family;
            lock.unlock();
            // No trace from here: this thread may run on past the log's end.
            const std::vector<std::string> answer = g_lookUp.load()(name, family);
            lock.lock();
            // The entry may have moved (the table does not grow past its reserve, so
            // pointers stay valid, but forget() may have erased others): find it again.
            Entry* entry = find(name, family);
            if (entry == nullptr || entry->state != State::running) continue;
            entry->answered = Clock::now();
            entry->addresses = answer;
            entry->state = answer.empty() ? State::failed : State::resolved;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> entries_;
};

bool numericAddress(const char* name) {
    unsigned char bytes[sizeof(in6_addr)];
    return inet_pton(AF_INET, name, bytes) == 1 || inet_pton(AF_INET6, name, bytes) == 1;
}

}  // namespace

int sua_resolve_name_all(const char* name, int family, std::vector<std::string>* addresses) {
    if (name == nullptr || name[0] == '\0' || addresses == nullptr) return -2;
    if (numericAddress(name)) {
        *addresses = {name};
        return 0;
    }
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return Resolver::instance().resolve(lower, family, addresses);
}

int sua_resolve_name(const char* name, int family, std::string* address) {
    if (address == nullptr) return -2;
    std::vector<std::string> addresses;
    const int resolved = sua_resolve_name_all(name, family, &addresses);
    if (resolved == 0) *address = addresses.front();
    return resolved;
}

void sua_resolver_forget() {
    Resolver::instance().forget();
}

void sua_resolver_set_lookup(sua_name_lookup_fn lookup) {
    g_lookUp.store(lookup != nullptr ? lookup : systemLookUp);
}
