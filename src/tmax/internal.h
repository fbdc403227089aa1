#pragma once
// Inner parts of the client library shared by its source files: typed buffers behind the C
// handles, and the state of each calling thread.
#include "tmax/tmax.h"
#include "wire/field_buffer.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace moxe::tmax {

enum class BufferKind { Field, Start };

// A typed buffer. A FIELD handle is a token that is never handed out twice (a caller never
// looks behind it); a TPSTART handle is the address of its zeroed data area, which a caller
// may write.
struct Buffer {
    char* fieldHandle = nullptr; // FIELD only: given anew each time the buffer is handed out
    BufferKind kind = BufferKind::Field;
    long budget = 0;
    wire::FieldBuffer fields;
    std::unique_ptr<char[]> data; // TPSTART only
    // Decimal texts that fbgetvals handed out for integer occurrences, by put position; they
    // stay valid until the next put or fbinit.
    std::vector<std::array<char, 12>> intTexts;

    char* handle() noexcept { return kind == BufferKind::Field ? fieldHandle : data.get(); }
};

// Buffers are process-wide (a handle may pass between threads); every handle is checked here
// before use, so a foreign pointer is refused instead of dereferenced. A freed FIELD handle is
// refused for the rest of the process; a freed TPSTART handle until the allocator hands its
// memory to a new TPSTART buffer.
Buffer* findBuffer(const void* handle) noexcept;
// A live, empty FIELD buffer with `budget` bytes. A freed one of the calling thread is reused
// when there is one, so that a steady stream of calls allocates nothing.
Buffer* newFieldBuffer(long budget);
// Registers a buffer (of any kind), giving a FIELD buffer a new handle, and returns it.
char* registerBuffer(std::unique_ptr<Buffer> buffer);
// Frees the buffer of `handle`; false when it is not a live handle.
bool releaseBuffer(const void* handle) noexcept;

inline constexpr long kDefaultFieldSize = 1024;
// A budget that tpalloc, tprealloc and fbinit accept (0 means the default for FIELD).
bool validBudget(long size) noexcept;

// The fixed text of an error number (tpstrerror without the link's reason).
const char* errorText(int err) noexcept;

// Sets the calling thread's error number.
void setError(int err) noexcept;

} // namespace moxe::tmax
