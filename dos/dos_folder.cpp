// Find first and find next through a DTA of the list maker's own, set
// before each read: a walk reads one folder whole at a time, so one DTA
// serves every folder.
#include "dos_folder.h"

#include <cstring>

#include "dos.h"

namespace {

// The disk transfer area of find first and find next.
struct transfer_area {
    unsigned char reserved[21];
    std::uint8_t attributes;
    std::uint16_t time;
    std::uint16_t date;
    std::uint32_t size;
    char name[13];
} __attribute__((packed));

static_assert(sizeof(transfer_area) == 43, "the DTA of find first is 43 bytes");

transfer_area area;

// Hidden, system and folder entries are found as well as plain files.
constexpr std::uint16_t every_entry = 0x16;

found_entry entry_of(const transfer_area& found)
{
    found_entry entry{};
    std::size_t length = 0;
    while (length < sizeof entry.name && found.name[length] != 0)
        ++length;
    std::memcpy(entry.name, found.name, length);
    entry.length = static_cast<std::uint8_t>(length);
    entry.attributes = found.attributes;
    entry.date = found.date;
    entry.time = found.time;
    return entry;
}

} // namespace

int dos_read_folder(const char* pattern, bool (*take)(void* taker, const found_entry& entry),
                    void* taker)
{
    dos_registers r;
    r.ax = 0x1A00;
    r.dx = dos_offset(&area);
    dos_call(r);
    r = dos_registers();
    r.ax = 0x4E00;
    r.cx = every_entry;
    r.dx = dos_offset(pattern);
    bool found = dos_call(r);
    while (found) {
        if (!take(taker, entry_of(area)))
            return 0;
        r = dos_registers();
        r.ax = 0x4F00;
        found = dos_call(r);
    }
    return r.ax;
}

bool dos_attributes(const char* path, std::uint8_t& attributes, int& error)
{
    dos_registers r;
    r.ax = 0x4300;
    r.dx = dos_offset(path);
    if (!dos_call(r)) {
        error = r.ax;
        return false;
    }
    attributes = static_cast<std::uint8_t>(r.cx);
    return true;
}

bool dos_full_name(const char* path, char* into)
{
    dos_registers r;
    r.ax = 0x6000;
    r.si = dos_offset(path);
    r.di = dos_offset(into);
    return dos_call(r);
}
