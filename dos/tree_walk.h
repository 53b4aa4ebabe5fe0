// The DOS list maker's walk: a tree read through DOS's directory calls,
// each folder's entries sorted in list order within the records the
// memory holds (a folder of more is read again for each further batch),
// every entry checked by the list maker's naming rules and written, or
// its problem reported, in list order. The machine's calls come in a
// struct of its own, so that the walk runs over a fake folder reader too.
#ifndef TREVOLK_DOS_TREE_WALK_H
#define TREVOLK_DOS_TREE_WALK_H

#include <cstddef>
#include <cstdint>

#include "name_pattern.h"

// One entry of a folder as DOS's find first and find next give it.
struct found_entry {
    char name[12];             // "BASE.EXT", the bytes as stored; no zero after it
    std::uint8_t length;
    std::uint8_t attributes;   // the fat_ bits
    std::uint16_t date;        // as stored
    std::uint16_t time;
    std::uint16_t place;       // its place in the folder's read, set by the walk
};

// What the walk asks of the machine.
struct walk_machine {
    void* context = nullptr;
    // Reads the folder whose entries `pattern` finds (`A:\DOC\*.*`, hidden,
    // system and folder entries among them, `.` and `..` too), giving each
    // to `take`, which may stop the read by returning false. 0, or DOS's
    // error code; "no more files" (18) and "file not found" (2) are an
    // empty folder.
    int (*read_folder)(void* context, const char* pattern,
                       bool (*take)(void* taker, const found_entry& entry), void* taker) = nullptr;
    // The records that hold the folders' entries being sorted, and the
    // calls that keep and fetch record `at`.
    std::size_t records = 0;
    void (*keep)(void* context, std::size_t at, const found_entry& entry) = nullptr;
    void (*fetch)(void* context, std::size_t at, found_entry& entry) = nullptr;
    // Writes bytes of the list; false once they cannot be written, which
    // stops the walk (the call has reported why).
    bool (*write)(void* context, const char* bytes, std::size_t length) = nullptr;
    // Puts one line on the error stream, given without its line end.
    void (*report)(void* context, const char* line, std::size_t length) = nullptr;
    // True when the file of the DOS path `path` is the new list being
    // written, which is left out of the tree.
    bool (*is_new_list)(void* context, const char* path) = nullptr;
};

// An exclude pattern as the walk matches it.
struct walk_pattern {
    pattern_shape shape;
    bool matched = false;   // it left out any entry
};

struct walk_settings {
    const char* dir = nullptr;        // DIR as given
    walk_pattern* patterns = nullptr;
    std::size_t pattern_count = 0;
    bool straight = false;            // the list goes out as it is written: after a
                                      // problem, the entries before it go out too
};

struct walk_outcome {
    unsigned problems = 0;
    std::size_t excluded = 0;   // entries left out for a pattern, a folder counted once
    bool wrote = false;         // any entry went out
    bool whole = false;         // no write failed
    unsigned long reads = 0;    // the folder reads made, one for each batch
};

// The longest DIR the walk takes, and the longest path it asks DOS for.
constexpr std::size_t longest_dir = 80;

// Lists everything below `settings.dir`, the top of the tree, in list
// order. No entry is written after the first problem.
walk_outcome walk_tree(const walk_machine& machine, const walk_settings& settings);

// The bytes of a path or name as a report shows them: control bytes as
// \xHH, every other byte as it is (the console shows Shift_JIS).
std::size_t shown_bytes(const char* bytes, std::size_t length, char* into, std::size_t room);

#endif
