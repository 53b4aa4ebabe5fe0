// A host's name as DOS spells it: ASCII letters in capitals, Shift_JIS,
// an 8.3 name; and why DOS, its command interpreter or the list could not
// hold it: bytes, devices, lengths, and two names that DOS takes as one.
#ifndef TREVOLK_LISTER_DOS_NAME_H
#define TREVOLK_LISTER_DOS_NAME_H

#include <cstddef>
#include <string>
#include <vector>

#include "host.h"

struct dos_name {
    host_name host;            // the name as the host spells it
    std::string key;           // the DOS name, a folder's with its backslash; unspelt, the
                               // host's bytes in capitals, which sort its report
    std::size_t length = 0;    // of the DOS name in `key`
    bool spelled = false;      // it has a DOS name
    std::string problem;       // why it cannot be listed, or empty
};

// Spells `host` as DOS shows it; a name with no Shift_JIS spelling gets
// its problem and no DOS name. `keep_bytes` takes the host's bytes as
// Shift_JIS already.
dos_name spell_for_dos(host_name host, bool is_folder, bool keep_bytes);

// Gives a spelt name the problem that keeps DOS or the list from holding
// it as a name in the folder whose list path is `folder_path`, if it has
// one.
void check_dos_name(dos_name& name, const std::string& folder_path, bool is_folder);

// Both names of each pair that DOS takes as one get a problem that names
// the other. `names` are those of one folder.
void refuse_clashes(const std::vector<dos_name*>& names);

// The list's order: that of the keys; the host's names only settle the
// order of reports between names that DOS sees as one.
bool list_order(const dos_name& a, const dos_name& b);

// `bytes` with every byte that is not printable ASCII as \xHH, so that no
// name reaches a terminal as a control sequence or splits a report's line;
// in a name (`is_name`) the backslash as well, so that the escapes read
// one way only.
std::string escaped(const std::string& bytes, bool is_name);

// A host's name as a report shows it.
std::string shown(const host_name& name);

#endif
