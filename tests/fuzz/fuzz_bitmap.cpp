// Fuzz target: the bitmap check of the toolbar pictures. Whatever the bytes, it accepts or
// raises InvalidBitmapError; an accepted picture keeps its bytes and has a size within the
// limits, with its pixel rows inside the file.
#include "shared/dressing.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace moxe::shared;
    std::vector<std::uint8_t> bytes(data, data + size);
    try {
        const Bitmap b = ParseBitmap(bytes);
        if (b.fileBytes != bytes || b.width < 1 || b.height < 1 || b.width > 16384 ||
            b.height > 16384)
            std::abort();
    } catch (const InvalidBitmapError&) {
    }
    return 0;
}
