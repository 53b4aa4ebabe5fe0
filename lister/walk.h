// The walk of the tree: each folder read, by as many threads as it is
// given, its names spelt and checked as DOS shows them, sorted, and each
// entry written in list order or its problem reported, in the same order
// and the same bytes whatever the threads.
#ifndef TREVOLK_LISTER_WALK_H
#define TREVOLK_LISTER_WALK_H

#include <cstddef>
#include <string>
#include <vector>

#include "exclude.h"
#include "host.h"
#include "list_output.h"
#include "tree_source.h"

// The problems of a run, each one line on the error stream as it is found.
struct problem_report {
    unsigned problems = 0;
};

// Reports that `what` keeps `where` from the list. Both hold names only as
// `shown` and `escaped` give them.
void report_problem(problem_report& report, const std::string& where, const std::string& what);

struct walk_settings {
    bool keep_bytes = false;               // --sjis
    const exclusions* excluded = nullptr;  // what to leave out
    unsigned threads = 1;                  // that read the tree, the walk's among them
};

struct walk_outcome {
    bool wrote = false;          // any entry went out
    bool whole = false;          // the whole tree was walked: no write failed
    std::size_t excluded = 0;    // entries left out for a pattern, a folder counted once
    // The path below DIR of each entry refused, names joined by `/`, as
    // patterns match it, in list order.
    std::vector<std::string> refused;
};

// Lists everything below the top of `source`, the folder `dir` names, into `out` (and
// leaves out the new list file, should it be in the tree). No entry is
// written after the first problem. Once the whole tree is walked, each
// pattern that left out nothing is named in a warning.
walk_outcome walk_tree(tree_source& source, const char* dir, const walk_settings& settings,
                       const list_output& out, problem_report& report);

#endif
