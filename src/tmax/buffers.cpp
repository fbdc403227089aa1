// Typed buffers and the FIELD buffer functions of the C API.
#include "tmax/internal.h"

#include <atomic>
#include <charconv>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace moxe::tmax {

namespace {

// Sharded so that client threads working on their own buffers rarely meet on one lock. A
// shard knows every live buffer by its handle.
struct Shard {
    std::mutex mutex;
    std::unordered_map<const void*, Buffer*> all;
};
constexpr std::size_t kShards = 16;

Shard& shardOf(const void* handle) noexcept {
    // Never destroyed: threads may still free buffers while the process exits.
    static Shard* const shards = new Shard[kShards];
    const auto bits = reinterpret_cast<std::uintptr_t>(handle);
    return shards[(bits >> 4 ^ bits >> 12) % kShards];
}

// Freed FIELD buffers of this thread, kept small and empty for the next tpalloc or reply.
// A buffer in the pool is known to no shard: its old handle is refused from the moment it
// was freed.
struct Pool {
    static constexpr std::size_t kSize = 8;
    std::vector<Buffer*> spare;
    ~Pool() {
        for (Buffer* b : spare) {
            delete b;
        }
    }
};

Pool& pool() {
    thread_local Pool p;
    return p;
}

// A FIELD handle is a token, not the buffer's address: it is never handed out twice (2^60
// of them), so a freed handle stays refused even when its buffer object is reused. Tokens
// stay far below the addresses of the heap, where TPSTART handles live.
char* freshFieldHandle() noexcept {
    static std::atomic<std::uintptr_t> next{1};
    return reinterpret_cast<char*>(next.fetch_add(1, std::memory_order_relaxed) << 4);
}

} // namespace

bool validBudget(long size) noexcept {
    return size >= 0 && size <= INT_MAX;
}

Buffer* findBuffer(const void* handle) noexcept {
    if (handle == nullptr) {
        return nullptr;
    }
    Shard& shard = shardOf(handle);
    std::lock_guard lock(shard.mutex);
    const auto it = shard.all.find(handle);
    return it == shard.all.end() ? nullptr : it->second;
}

char* registerBuffer(std::unique_ptr<Buffer> buffer) {
    if (buffer->kind == BufferKind::Field) {
        buffer->fieldHandle = freshFieldHandle();
    }
    char* handle = buffer->handle();
    Shard& shard = shardOf(handle);
    std::lock_guard lock(shard.mutex);
    shard.all.emplace(handle, buffer.get());
    buffer.release();
    return handle;
}

Buffer* newFieldBuffer(long budget) {
    Pool& p = pool();
    std::unique_ptr<Buffer> b;
    if (!p.spare.empty()) {
        b.reset(p.spare.back());
        p.spare.pop_back();
    } else {
        b = std::make_unique<Buffer>();
        b->kind = BufferKind::Field;
    }
    b->budget = budget;
    Buffer* const raw = b.get();
    registerBuffer(std::move(b));
    return raw;
}

bool releaseBuffer(const void* handle) noexcept {
    if (handle == nullptr) {
        return false;
    }
    Buffer* b = nullptr;
    {
        Shard& shard = shardOf(handle);
        std::lock_guard lock(shard.mutex);
        const auto it = shard.all.find(handle);
        if (it == shard.all.end()) {
            return false;
        }
        b = it->second;
        shard.all.erase(it);
    }
    try {
        Pool& p = pool();
        if (b->kind == BufferKind::Field && p.spare.size() < Pool::kSize) {
            b->fields.clear();
            b->intTexts.clear();
            if (b->intTexts.capacity() > 1024) {
                b->intTexts.shrink_to_fit();
            }
            p.spare.push_back(b);
            return true;
        }
    } catch (...) {
        // No room in the pool's list: the buffer goes.
    }
    delete b;
    return true;
}

} // namespace moxe::tmax

using moxe::tmax::Buffer;
using moxe::tmax::BufferKind;
using moxe::tmax::findBuffer;
using moxe::tmax::setError;
namespace wire = moxe::wire;

extern "C" {

char* tpalloc(const char* type, const char* subtype, long size) {
    try {
        if (type == nullptr || !moxe::tmax::validBudget(size)) {
            setError(TPEINVAL);
            return nullptr;
        }
        if (std::strcmp(type, "FIELD") == 0) {
            return moxe::tmax::newFieldBuffer(size == 0 ? moxe::tmax::kDefaultFieldSize : size)
                ->handle();
        }
        auto buffer = std::make_unique<Buffer>();
        if (std::strcmp(type, "TPSTART") == 0) {
            buffer->kind = BufferKind::Start;
            buffer->budget = size;
            // Room for the caller's writes up to the size asked, at least one byte so that the
            // handle is a unique address.
            buffer->data = std::make_unique<char[]>(static_cast<std::size_t>(size) + 1);
        } else {
            setError(TPEOTYPE);
            return nullptr;
        }
        (void)subtype; // neither type has subtypes
        return moxe::tmax::registerBuffer(std::move(buffer));
    } catch (const std::bad_alloc&) {
        setError(TPEOS);
    } catch (...) {
        setError(TPESYSTEM);
    }
    return nullptr;
}

char* tprealloc(char* ptr, long size) {
    try {
        Buffer* old = findBuffer(ptr);
        if (old == nullptr || !moxe::tmax::validBudget(size)) {
            setError(TPEINVAL);
            return nullptr;
        }
        // Always a new handle, as a reallocation may give: a caller that keeps using the old
        // one is refused at once instead of working by chance.
        if (old->kind == BufferKind::Field) {
            const long budget = size == 0 ? moxe::tmax::kDefaultFieldSize : size;
            if (old->fields.encodedSize() > static_cast<std::size_t>(budget)) {
                setError(TPELIMIT); // the fields held would not fit
                return nullptr;
            }
            Buffer* fresh = moxe::tmax::newFieldBuffer(budget);
            try {
                fresh->fields = old->fields;
            } catch (...) {
                moxe::tmax::releaseBuffer(fresh->handle());
                throw;
            }
            moxe::tmax::releaseBuffer(ptr);
            return fresh->handle();
        }
        auto fresh = std::make_unique<Buffer>();
        fresh->kind = old->kind;
        fresh->budget = size;
        fresh->data = std::make_unique<char[]>(static_cast<std::size_t>(size) + 1);
        std::memcpy(fresh->data.get(), old->data.get(),
                    static_cast<std::size_t>(std::min(size, old->budget)));
        char* handle = moxe::tmax::registerBuffer(std::move(fresh));
        moxe::tmax::releaseBuffer(ptr);
        return handle;
    } catch (const std::bad_alloc&) {
        setError(TPEOS);
    } catch (...) {
        setError(TPESYSTEM);
    }
    return nullptr;
}

void tpfree(char* ptr) {
    try {
        moxe::tmax::releaseBuffer(ptr);
    } catch (...) {
    }
}

FLDID Fldid(const char* name) {
    if (name == nullptr) {
        return BADFLDID;
    }
    try {
        const wire::FieldId id = wire::fieldId(name);
        return static_cast<FLDID>(id);
    } catch (...) {
        return BADFLDID;
    }
}

int fbput(FBUF* fbuf, FLDID fieldid, const char* value, FLDLEN len) {
    try {
        Buffer* b = findBuffer(fbuf);
        const auto id = static_cast<wire::FieldId>(fieldid);
        if (b == nullptr || b->kind != BufferKind::Field || value == nullptr ||
            !wire::validFieldId(id)) {
            setError(TPEINVAL);
            return -1;
        }
        // The value is read by the field's type. A length, when given, says what the caller
        // passes, so that a value of the other kind is refused instead of misread: text of
        // exactly `len` bytes without a NUL inside, or the four bytes of an integer.
        const wire::FieldType type = wire::fieldType(id);
        const auto given = static_cast<std::size_t>(len);
        const bool text = type == wire::FieldType::Text;
        if (len < 0 || (len > 0 && (text ? std::memchr(value, '\0', given) != nullptr
                                         : given != sizeof(std::int32_t)))) {
            setError(TPEINVAL);
            return -1;
        }
        const std::size_t textBytes = !text ? 0 : len > 0 ? given : std::strlen(value);
        const std::size_t cost = wire::encodedEntrySize(type, textBytes);
        if (b->fields.encodedSize() + cost > static_cast<std::size_t>(b->budget)) {
            setError(TPELIMIT);
            return -1;
        }
        if (type == wire::FieldType::Text) {
            b->fields.putText(id, std::string_view(value, textBytes));
        } else {
            std::int32_t v;
            std::memcpy(&v, value, sizeof v);
            b->fields.putInt(id, v);
        }
        return 0;
    } catch (const std::bad_alloc&) {
        setError(TPEOS);
    } catch (...) {
        setError(TPESYSTEM);
    }
    return -1;
}

char* fbgetvals(FBUF* fbuf, FLDID fieldid, int nth) {
    try {
        Buffer* b = findBuffer(fbuf);
        const auto id = static_cast<wire::FieldId>(fieldid);
        if (b == nullptr || b->kind != BufferKind::Field || !wire::validFieldId(id) || nth < 0) {
            setError(TPEINVAL);
            return nullptr;
        }
        const auto n = static_cast<std::size_t>(nth);
        if (wire::fieldType(id) == wire::FieldType::Text) {
            const auto text = b->fields.text(id, n);
            if (!text) {
                setError(TPENOENT);
                return nullptr;
            }
            // The buffer keeps a NUL after every text.
            return const_cast<char*>(text->data());
        }
        const auto value = b->fields.integer(id, n);
        if (!value) {
            setError(TPENOENT);
            return nullptr;
        }
        const auto position = b->fields.position(id, n);
        if (b->intTexts.size() < b->fields.size()) {
            b->intTexts.resize(b->fields.size());
        }
        auto& slot = b->intTexts[position];
        const auto result = std::to_chars(slot.data(), slot.data() + slot.size() - 1, *value);
        *result.ptr = '\0';
        return slot.data();
    } catch (const std::bad_alloc&) {
        setError(TPEOS);
    } catch (...) {
        setError(TPESYSTEM);
    }
    return nullptr;
}

int fbinit(FBUF* fbuf, FLDLEN size) {
    try {
        Buffer* b = findBuffer(fbuf);
        if (b == nullptr || b->kind != BufferKind::Field ||
            size < static_cast<FLDLEN>(wire::kBufferHeaderBytes)) {
            setError(TPEINVAL);
            return -1;
        }
        b->fields.clear();
        b->intTexts.clear();
        b->budget = size;
        return 0;
    } catch (...) {
        setError(TPESYSTEM);
    }
    return -1;
}

long fbget_fbsize(FBUF* fbuf) {
    Buffer* b = findBuffer(fbuf);
    if (b == nullptr || b->kind != BufferKind::Field) {
        setError(TPEINVAL);
        return -1;
    }
    return b->budget;
}

} // extern "C"
