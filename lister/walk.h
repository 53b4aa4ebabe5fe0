// The walk of the tree: each folder read, its names spelt and checked as
// DOS shows them, sorted, and each entry written in list order or its
// problem reported.
#ifndef TREVOLK_LISTER_WALK_H
#define TREVOLK_LISTER_WALK_H

#include <string>

#include "host.h"
#include "list_output.h"

// The problems of a run, each one line on the error stream as it is found.
struct problem_report {
    unsigned problems = 0;
};

// Reports that `what` keeps `where` from the list. Both hold names only as
// `shown` and `escaped` give them.
void report_problem(problem_report& report, const std::string& where, const std::string& what);

// Lists everything below `top`, the folder `dir` names, into `out` (and
// leaves out the new list file, should it be in the tree). No entry is
// written after the first problem. True when any entry went out.
bool walk_tree(host_folder& top, const file_id& top_id, const char* dir, bool keep_bytes,
               const list_output& out, problem_report& report);

#endif
