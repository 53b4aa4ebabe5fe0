// The DOS calls of the DOS list maker beyond the runtime's: a folder's
// entries by find first and find next (int 21h 4Eh, 4Fh) through a DTA of
// its own, a path's attributes, and the full name DOS gives a path
// (int 21h 60h), by which the new list is told from the files of the tree.
#ifndef TREVOLK_DOS_DOS_FOLDER_H
#define TREVOLK_DOS_DOS_FOLDER_H

#include <cstddef>
#include <cstdint>

#include "tree_walk.h"

// Reads every entry that `pattern` finds, hidden, system and folder
// entries among them, giving each to `take`, which may stop the read by
// returning false; 0, or DOS's error code ("no more files", 18, for a
// folder that holds nothing).
int dos_read_folder(const char* pattern, bool (*take)(void* taker, const found_entry& entry),
                    void* taker);

// The attributes of the file or folder `path`; false, with DOS's error
// code in `error`, when it has none (a root folder has none either).
bool dos_attributes(const char* path, std::uint8_t& attributes, int& error);

// The full name DOS gives `path` (drive, folders, name, in capitals) in
// `into`, 128 bytes; false when DOS refuses.
bool dos_full_name(const char* path, char* into);

#endif
