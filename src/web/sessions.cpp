#include "web/sessions.h"

#include <sodium.h>
#include <stdexcept>

namespace moxe::web {
namespace {

constexpr std::size_t kTokenBytes = 32;

// The key a token is kept under: a leaked memory image or a timing of the map's compare tells
// nothing about the live tokens.
std::optional<std::string> keyOf(std::string_view token) {
    if (token.size() != kTokenBytes * 2)
        return std::nullopt;
    unsigned char raw[kTokenBytes];
    std::size_t len = 0;
    if (sodium_hex2bin(raw, sizeof raw, token.data(), token.size(), nullptr, &len, nullptr) != 0 ||
        len != kTokenBytes)
        return std::nullopt;
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, raw, sizeof raw, nullptr, 0);
    return std::string(reinterpret_cast<const char*>(hash), sizeof hash);
}

} // namespace

SessionStore::SessionStore(std::chrono::seconds idle, std::size_t maxSessions)
    : idle_(idle), max_(maxSessions == 0 ? 1 : maxSessions) {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
}

std::string SessionStore::create(const txclient::OperatorIdentity& who, Clock::time_point now) {
    unsigned char raw[kTokenBytes];
    randombytes_buf(raw, sizeof raw);
    char hex[kTokenBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    sodium_memzero(raw, sizeof raw);
    std::string token(hex, kTokenBytes * 2);
    sodium_memzero(hex, sizeof hex);

    std::lock_guard lock(mutex_);
    evictLocked(now);
    sessions_[*keyOf(token)] = Entry{who, now};
    return token;
}

std::optional<txclient::OperatorIdentity> SessionStore::find(std::string_view token,
                                                             Clock::time_point now) {
    auto key = keyOf(token);
    if (!key)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(*key);
    if (it == sessions_.end())
        return std::nullopt;
    if (now - it->second.lastUsed >= idle_) {
        sessions_.erase(it);
        return std::nullopt;
    }
    it->second.lastUsed = now;
    return it->second.who;
}

void SessionStore::remove(std::string_view token) {
    auto key = keyOf(token);
    if (!key)
        return;
    std::lock_guard lock(mutex_);
    sessions_.erase(*key);
}

std::size_t SessionStore::size() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

// Drops the expired sessions; when the store is still full, the least recently used one.
// Runs only at a login (bounded by the throttle), so the linear pass costs nothing per request.
void SessionStore::evictLocked(Clock::time_point now) {
    for (auto it = sessions_.begin(); it != sessions_.end();)
        it = now - it->second.lastUsed >= idle_ ? sessions_.erase(it) : std::next(it);
    if (sessions_.size() < max_)
        return;
    auto oldest = sessions_.begin();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
        if (it->second.lastUsed < oldest->second.lastUsed)
            oldest = it;
    sessions_.erase(oldest);
}

} // namespace moxe::web
