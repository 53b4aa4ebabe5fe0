// Walks the two sorted lists in step and writes the batch script that makes
// the destination tree the same as the source tree: copy, del and md in list
// order as the merge meets them, then rd for every destination-only
// directory, the most recently found first.
//
// Two things DOS needs on top of that: a source file that replaces a
// destination folder of its name is copied only after that folder is
// removed, and no command line is longer than DOS reads a batch line.
#ifndef TREVOLK_MERGE_H
#define TREVOLK_MERGE_H

#include <cstddef>

#include "list_reader.h"
#include "removal_stack.h"
#include "script_writer.h"

TREVOLK_SCAN_BEGIN

enum class merge_status {
    done,           // both lists read to their end, every command written
    list_failed,    // a list could not be used, or an entry of it would make a
                    // command DOS cuts; its message is written
    out_of_memory,  // a held-back directory could not be stored
    output_failed,  // standard output failed; the rest was not written
};

// What the run says of an entry whose command DOS would cut, after the
// list's name and the entry's line.
constexpr const char* command_too_long_text = "command too long";

// Writes the whole script for two open lists. Stops at the first list that
// cannot be used, with its message and without the held-back rd lines.
merge_status merge(list_file& source, list_file& destination, const char* src_drive,
                   const char* dst_drive, script_output& out);

TREVOLK_SCAN_END

#endif
