// The merge run on two lists given as bytes, built once for each scan the
// fuzz target compares, each in its variant's namespace.
#ifndef TREVOLK_FUZZ_RUN_MERGE_H
#define TREVOLK_FUZZ_RUN_MERGE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_scan.h"

TREVOLK_SCAN_BEGIN

// The script the merge writes for the two lists, named src and dst, read
// `block` bytes at once, with the drives A: and C:, in `script`; true when
// the run was done, false when it stopped with its message.
bool run_merge(const std::uint8_t* source, std::size_t source_size, const std::uint8_t* destination,
               std::size_t destination_size, std::size_t block, std::string& script);

TREVOLK_SCAN_END

#endif
