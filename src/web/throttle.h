#pragma once
// Login throttling: failed logins are counted per user ID and per client address over a
// sliding window; once either count reaches its limit, further logins for that user or from
// that address are refused without asking the host until the oldest failure leaves the
// window. A successful login clears its user's count. Memory is bounded: at most `maxKeys`
// users and addresses are tracked (the stalest are forgotten first).
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace moxe::web {

struct ThrottleLimits {
    int perUser = 5;
    int perAddress = 20;
    std::chrono::seconds window{15 * 60};
    std::size_t maxKeys = 100000;
};

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    explicit LoginThrottle(ThrottleLimits limits) : limits_(limits) {}

    // How long until a login of `user` from `address` may be tried; nothing when it may now.
    std::optional<std::chrono::seconds> blocked(const std::string& user, const std::string& address,
                                                Clock::time_point now);
    void failed(const std::string& user, const std::string& address, Clock::time_point now);
    void succeeded(const std::string& user);

private:
    using Failures = std::deque<Clock::time_point>;
    std::optional<std::chrono::seconds> wait(std::unordered_map<std::string, Failures>& map,
                                             const std::string& key, int limit,
                                             Clock::time_point now);
    void add(std::unordered_map<std::string, Failures>& map, const std::string& key, int limit,
             Clock::time_point now);

    ThrottleLimits limits_;
    std::mutex mutex_;
    std::unordered_map<std::string, Failures> users_, addresses_;
};

} // namespace moxe::web
