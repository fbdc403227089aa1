/*
 * Keeps a deque of failure times, oldest first, for each user and for each address, all behind one
 * mutex. blocked() trims both deques to the window and reports the longer wait. failed() records
 * one failure in both maps. succeeded() clears only the user's record, so an address's failures
 * still count after a login succeeds.
 */
#include "web/throttle.h"

#include <algorithm>

namespace moxe::web {

// Example: limit 5, window 900 s, five failures, oldest at t=100 s, now t=400 s gives
// ceil(100+900-400) = 600 s.
std::optional<std::chrono::seconds>
LoginThrottle::wait(std::unordered_map<std::string, Failures>& map, const std::string& key,
                    int limit, Clock::time_point now) {
    auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    Failures& f = it->second;
    while (!f.empty() && now - f.front() >= limits_.window)
        f.pop_front();
    // A key whose failures have all left the window is erased, so the maps shrink as they are
    // read.
    if (f.empty()) {
        map.erase(it);
        return std::nullopt;
    }
    if (static_cast<int>(f.size()) < limit)
        return std::nullopt;
    auto left = std::chrono::ceil<std::chrono::seconds>(f.front() + limits_.window - now);
    // The wait is never reported as 0 s while the login is blocked.
    return std::max(left, std::chrono::seconds(1));
}

void LoginThrottle::add(std::unordered_map<std::string, Failures>& map, const std::string& key,
                        int limit, Clock::time_point now) {
    // Eviction happens only when adding a new key to a full map. Entries in the map never have an
    // empty deque, so back(), the latest failure, is always valid.
    if (map.size() >= limits_.maxKeys && map.find(key) == map.end()) {
        // Forget the entry whose last failure is oldest: the one least likely to matter.
        auto stalest = std::min_element(map.begin(), map.end(), [](const auto& a, const auto& b) {
            return a.second.back() < b.second.back();
        });
        map.erase(stalest);
    }
    Failures& f = map[key];
    f.push_back(now);
    // Older failures cannot change wait(), which only compares the size to the limit and reads
    // front().
    while (static_cast<int>(f.size()) > limit) // only the last `limit` failures matter
        f.pop_front();
}

std::optional<std::chrono::seconds>
LoginThrottle::blocked(const std::string& user, const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto u = wait(users_, user, limits_.perUser, now);
    auto a = wait(addresses_, address, limits_.perAddress, now);
    if (u && a)
        return std::max(*u, *a);
    return u ? u : a;
}

void LoginThrottle::failed(const std::string& user, const std::string& address,
                           Clock::time_point now) {
    std::lock_guard lock(mutex_);
    add(users_, user, limits_.perUser, now);
    add(addresses_, address, limits_.perAddress, now);
}

void LoginThrottle::succeeded(const std::string& user) {
    std::lock_guard lock(mutex_);
    users_.erase(user);
}

} // namespace moxe::web
