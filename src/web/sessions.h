#pragma once
// The logged-in operators: a session per login, named by a token of 256 random bits
// (libsodium) that only the browser's cookie holds; the store keeps a hash of it. A session
// ends at logout or after `idle` without a request. The number of sessions is bounded: at the
// bound the least recently used one is ended to admit a new login.
#include "txclient/operator_identity.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace moxe::web {

using Clock = std::chrono::steady_clock;

class SessionStore {
public:
    SessionStore(std::chrono::seconds idle, std::size_t maxSessions);

    // A new session for `who`; returns its token (64 lowercase hex characters).
    std::string create(const txclient::OperatorIdentity& who, Clock::time_point now);
    // The operator of a live session, touching it; nothing for an unknown, malformed or
    // expired token (an expired one is removed).
    std::optional<txclient::OperatorIdentity> find(std::string_view token, Clock::time_point now);
    // Ends the session, if there is one.
    void remove(std::string_view token);
    std::size_t size() const;
    std::chrono::seconds idle() const { return idle_; }

private:
    struct Entry {
        txclient::OperatorIdentity who;
        Clock::time_point lastUsed;
    };
    void evictLocked(Clock::time_point now);

    const std::chrono::seconds idle_;
    const std::size_t max_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> sessions_; // key: hash of the token
};

} // namespace moxe::web
