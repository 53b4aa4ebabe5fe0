// The host's image calls over an image held in memory (see
// image_in_memory.h). A read that goes past the image's end is the
// reader's fault, so it aborts, for the fuzzer to report.
#include "image_in_memory.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t most_pieces = 256;

// Reads `bytes` bytes, at most 4, from the last down to the first, so that the first ends up
// lowest: 34 12 gives 0x1234.
std::uint32_t le(const std::uint8_t* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes; i-- > 0;)
        value = value << 8 | p[i];
    return value;
}

// A view into the caller's input, not a copy. Each one kept starts inside the image and is cut to
// end there, so `offset + length` never passes the image's size.
struct piece {
    std::uint64_t offset;
    const std::uint8_t* bytes;
    std::size_t length;
};

}

struct host_image_state {
    std::uint64_t size = 0;
    std::vector<piece> pieces;
};

image_file::image_file() : state(new host_image_state) {}

image_file::~image_file() = default;

void hold_in_memory(image_file& image, const std::uint8_t* bytes, std::size_t size)
{
    host_image_state& state = *image.state;
    state = host_image_state();
    // Too short to hold a size: the image stays empty, with no pieces.
    if (size < 4)
        return;
    state.size = le(bytes, 4);
    for (std::size_t at = 4; at + 6 <= size && state.pieces.size() < most_pieces;) {
        std::uint64_t offset = le(bytes + at, 4);
        // The length is cut to the input that is left: with 12 bytes of input, a first piece that
        // claims 500 gets 2.
        std::size_t length = std::min<std::size_t>(le(bytes + at + 4, 2), size - at - 6);
        at += 6;
        // A piece that starts at or past the image's end is dropped, but its bytes are still
        // stepped over, so the next header is read from the right place.
        if (offset < state.size)
            state.pieces.push_back(
                {offset, bytes + at,
                 static_cast<std::size_t>(std::min<std::uint64_t>(length, state.size - offset))});
        at += length;
    }
}

bool open_image(const char*, image_file&, std::string& why)
{
    why = "no files here";
    return false;
}

std::uint64_t image_size(const image_file& image)
{
    return image.state->size;
}

bool read_image(const image_file& image, std::uint64_t offset, void* buffer, std::size_t length,
                std::string&)
{
    const host_image_state& state = *image.state;
    // Compared by subtraction, as `offset + length` could wrap round and seem to fit.
    if (offset > state.size || length > state.size - offset)
        std::abort();
    if (length == 0)
        return true;
    auto* into = static_cast<std::uint8_t*>(buffer);
    std::memset(into, 0, length);
    // Pieces are copied in input order, so a later one overwrites an earlier. For a read of 50
    // bytes at 100, a piece of 10 at 120 lands at `into + 20`.
    for (const piece& part : state.pieces) {
        std::uint64_t start = std::max(offset, part.offset);
        std::uint64_t end = std::min(offset + length, part.offset + part.length);
        if (start < end)
            std::memcpy(into + (start - offset), part.bytes + (start - part.offset),
                        static_cast<std::size_t>(end - start));
    }
    return true;
}
