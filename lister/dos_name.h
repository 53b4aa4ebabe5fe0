// A host's name as DOS spells it: ASCII letters in capitals, Shift_JIS,
// an 8.3 name; and why DOS, its command interpreter or the list could not
// hold it: bytes, devices, lengths, and two names that DOS takes as one.
#ifndef TREVOLK_LISTER_DOS_NAME_H
#define TREVOLK_LISTER_DOS_NAME_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host.h"

struct dos_spelling {
    std::string name;      // the DOS name; unspelt, the host's bytes in capitals
    bool spelled = false;
    std::string problem;   // unspelt: why
};

// Spells `host` as DOS shows it. `keep_bytes` takes the host's bytes as
// Shift_JIS already.
dos_spelling spell_for_dos(host_name_view host, bool keep_bytes);

// Why DOS or the list cannot hold `name`, the DOS name of `host`, as a
// name in the folder whose list path is `folder_path`; empty when it can.
std::string dos_name_problem(const std::string& folder_path, const std::string& name,
                             bool is_folder, host_name_view host);

// A name of a folder as the list sorts it.
struct sorted_name {
    std::string_view key;     // the DOS name, a folder's with its backslash
    std::size_t length;       // of the DOS name in `key`
    host_name_view host;
};

// The list's order: that of the keys; the host's names only settle the
// order of reports between names that DOS sees as one.
bool list_order(const sorted_name& a, const sorted_name& b);

// Of `count` names, `name(i)` the i-th, the spelt names of one folder in
// list order: each that DOS takes as the same as another, by its place,
// with the problem that names the other. A name is in no more than two
// such pairs, the one before it coming first.
std::vector<std::pair<std::size_t, std::string>> find_clashes(
    std::size_t count, const std::function<sorted_name(std::size_t)>& name);

// `bytes` for a report: printable ASCII and the printable characters of
// UTF-8 as they are, every other byte as \xHH, so that no name reaches a
// terminal as a control sequence, splits a report's line or passes for
// another; in a name (`is_name`) the backslash as well, so that the
// escapes read one way only.
std::string escaped(const std::string& bytes, bool is_name);

// A DOS spelling for a report: Shift_JIS, so every byte that is not
// printable ASCII, and the backslash, as \xHH.
std::string escaped_bytes(const std::string& bytes);

// A host's name as a report shows it.
std::string shown(host_name_view name);

#endif
