// Folders read ahead of the list by a pool of threads, the folder the list
// needs soonest first, while the walk writes the list in its order: each
// folder a thread has read makes the folders in it ready to read, and a
// large folder's entries are looked at by several threads at once. At
// most a fixed number of entries are read ahead, in folders the walk has
// not reached, so that memory stays bounded whatever the tree: beyond it,
// what a walk with no thread holds.
#ifndef TREVOLK_LISTER_READ_AHEAD_H
#define TREVOLK_LISTER_READ_AHEAD_H

#include <cstddef>
#include <memory>
#include <string>

#include "folder_listing.h"
#include "host.h"
#include "tree_source.h"

enum class read_outcome {
    listed,      // the entries are in `names`
    gone,        // removed before it was opened
    unopened,    // it cannot be opened: `why`
    too_many,    // more entries than a FAT folder holds
    unread,      // it cannot be read to its end: `why`
};

// What reading one folder came to.
struct folder_read {
    read_outcome outcome = read_outcome::listed;
    std::string why;
    folder_listing names;
};

// One folder to read, or read.
struct folder_job;

// What the pool keeps.
struct reader_pool_state;

// The pool: `threads` threads read the tree of `source`, the walk's among
// them, which reads a folder itself when it needs one no other has begun;
// with 1, the walk reads every folder itself, as it needs it, and no
// thread is started. Its threads end when it goes.
struct reader_pool {
    std::unique_ptr<reader_pool_state> state;
    reader_pool(tree_source& source, const listing_settings& settings, unsigned threads);
    reader_pool(const reader_pool&) = delete;
    reader_pool& operator=(const reader_pool&) = delete;
    ~reader_pool();
};

// The job of the top folder, with the pool's first threads on it.
folder_job& top_folder(reader_pool& pool);

// What reading the folder of `job` came to, once it is read; the calling
// thread reads it, or helps, where it can. From then on the job's entries
// are the walk's, and no longer count as read ahead. Not after
// stop_reading.
const folder_read& wait_for(reader_pool& pool, folder_job& job);

// The job of the folder that is entry `at` of the listed folder `parent`:
// the one begun ahead, or, where none was (the same folder was begun
// ahead through another path), one made now.
folder_job& job_inside(reader_pool& pool, folder_job& parent, std::size_t at);

// The path below DIR, as the host opens it, of the folder of `job`.
host_name_view job_host_path(const folder_job& job);

// The walk is done with the job of entry `at` of `parent`, if it had one:
// refused before it was wanted, or walked. Whatever is read ahead below
// it is let go.
void let_go(reader_pool& pool, folder_job& parent, std::size_t at);

// Stops every thread at once: nothing more is read, nor waited for.
void stop_reading(reader_pool& pool);

#endif
