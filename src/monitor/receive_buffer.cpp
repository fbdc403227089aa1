/*
 * ReceiveBudget holds a byte count shared across buffers and checked against a fixed limit,
 * updated without locks. Each ReceiveBuffer calls makeRoom before reading and charges the budget
 * only for room beyond kIdleRoom. It hands the charge back in consume once little data is left, or
 * in release.
 */
#include "monitor/receive_buffer.h"

#include <algorithm>
#include <cstring>

namespace moxe::monitor {

bool ReceiveBudget::take(std::size_t bytes) noexcept {
    std::size_t used = used_.load(std::memory_order_relaxed);
    do {
        // Testing used against limit - bytes, after ruling out bytes > limit, keeps the sum from
        // wrapping around.
        if (bytes > limit_ || used > limit_ - bytes) {
            return false;
        }
    } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

void ReceiveBudget::give(std::size_t bytes) noexcept {
    used_.fetch_sub(bytes, std::memory_order_relaxed);
}

bool ReceiveBuffer::makeRoom(std::size_t frameBytes) {
    if (room_.empty()) {
        room_.resize(kIdleRoom);
    }
    if (have_ < room_.size()) {
        return true;
    }
    const std::size_t size = room_.size();
    // E.g. full at 8192 with a 20000-byte frame: min(16384, max(20000, 12288)) = 16384, of which
    // 12288 is charged.
    const std::size_t wanted = std::min(size * 2, std::max(frameBytes, size + kIdleRoom));
    const std::size_t charge = wanted - kIdleRoom;
    if (charge > charged_) {
        if (!budget_.take(charge - charged_)) {
            return false;
        }
    } else {
        budget_.give(charged_ - charge);
    }
    charged_ = charge;
    room_.resize(wanted);
    return true;
}

void ReceiveBuffer::consume(std::size_t n) {
    std::memmove(room_.data(), room_.data() + n, have_ - n);
    have_ -= n;
    if (room_.size() > kIdleRoom && have_ <= kIdleRoom) {
        room_.resize(kIdleRoom);
        room_.shrink_to_fit();
        budget_.give(charged_);
        charged_ = 0;
    }
}

void ReceiveBuffer::release() noexcept {
    std::vector<char>().swap(room_);
    have_ = 0;
    budget_.give(charged_);
    charged_ = 0;
}

} // namespace moxe::monitor
