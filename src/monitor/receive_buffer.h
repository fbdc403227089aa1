#pragma once
// Bytes received on a connection and not yet used, and the host's budget for them. A
// connection's room grows only as bytes actually arrive (doubling, up to the size of the
// frame being received), never to a size that a header merely announces; all room beyond a
// small idle room is charged to one budget shared by every connection of the host, so that
// many connections sending huge unfinished frames cannot take the host's memory.
#include <atomic>
#include <cstddef>
#include <string_view>
#include <vector>

namespace moxe::monitor {

class ReceiveBudget {
public:
    explicit ReceiveBudget(std::size_t limit) : limit_(limit) {}
    // Takes `bytes` from the budget; false (nothing taken) when that would pass the limit.
    [[nodiscard]] bool take(std::size_t bytes) noexcept;
    void give(std::size_t bytes) noexcept;
    std::size_t inUse() const noexcept { return used_.load(std::memory_order_relaxed); }
    std::size_t limit() const noexcept { return limit_; }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> used_{0};
};

class ReceiveBuffer {
public:
    // The room every connection keeps while it waits for a call, outside the budget.
    static constexpr std::size_t kIdleRoom = 4096;

    explicit ReceiveBuffer(ReceiveBudget& budget) : budget_(budget) {}
    ~ReceiveBuffer() { release(); }
    ReceiveBuffer(const ReceiveBuffer&) = delete;
    ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;

    // Makes room for at least one more byte: the idle room at first, doubled when full, but
    // never beyond `frameBytes` (the whole frame being received; 0 while its size is not
    // known). False, with nothing changed, when the budget cannot grant the growth.
    [[nodiscard]] bool makeRoom(std::size_t frameBytes);
    char* freeSpace() noexcept { return room_.data() + have_; }
    std::size_t freeBytes() const noexcept { return room_.size() - have_; }
    // Counts `n` bytes just written at freeSpace().
    void received(std::size_t n) noexcept { have_ += n; }

    std::string_view data() const noexcept { return {room_.data(), have_}; }
    std::size_t size() const noexcept { return have_; }
    // Drops the first `n` bytes (a frame that has been used), keeping the rest; room grown
    // for a large frame goes back once what is left fits the idle room.
    void consume(std::size_t n);
    // Frees all room and returns its charge (the connection is ending).
    void release() noexcept;
    // Bytes of room charged to the budget now.
    std::size_t charged() const noexcept { return charged_; }

private:
    ReceiveBudget& budget_;
    std::vector<char> room_;
    std::size_t have_ = 0;
    std::size_t charged_ = 0;
};

} // namespace moxe::monitor
