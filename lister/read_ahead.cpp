// The pool of folder readers. Every folder to read is a job, placed in
// list order by the places of its folders from the top; a thread takes
// the first job it may: a step of looks of a folder being read, or the
// next folder to read. A folder's names are read a step at a time, each
// step within the bound of entries read ahead of the walk, which only the
// folder the walk waits for may pass: a folder that reaches it is put
// back, open, and no thread waits on it. One lock guards every job's
// state; the work is done outside it.
#include "read_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Entries read ahead of the walk, in folders it has not reached, at most:
// a few MiB.
constexpr std::size_t most_waiting = 1 << 16;

// Names read at a time, each time within that bound.
constexpr std::size_t read_step = 1024;

enum class job_state { queued, reading, looking, done };

using job_handle = std::shared_ptr<folder_job>;

} // namespace

struct folder_job : std::enable_shared_from_this<folder_job> {
    std::string order;     // the places of its folders from the top, two bytes each, high first
    folder_place place;
    bool top = false;
    file_id id{};                          // which folder it is
    std::unique_ptr<source_folder> folder;   // open while it is read
    folder_read read;                      // the walk's once done
    // Guarded by the pool's lock:
    job_state state = job_state::queued;
    bool wanted = false;       // the walk waits for it: it is read whatever the bound
    bool let_go = false;       // nothing is wanted of it any more
    std::size_t held = 0;      // entries of the bound it holds
    std::size_t looks = 0;     // steps of looks, all told
    std::size_t next_look = 0;
    std::size_t looks_done = 0;
    int reads_again = 0;       // of the folder holding it, to open it again
    std::vector<std::pair<std::size_t, job_handle>> inside;   // jobs of its folders, by place
};

namespace {

struct in_list_order {
    bool operator()(const job_handle& a, const job_handle& b) const
    {
        return a->order != b->order ? a->order < b->order : a.get() < b.get();
    }
};

} // namespace

struct reader_pool_state {
    tree_source& source;
    source_folder& top_folder;
    listing_settings settings;
    job_handle top;
    std::mutex guard;
    std::condition_variable changed;   // any job's state, the bound, or the end
    std::set<job_handle, in_list_order> queued;    // to be read
    std::set<job_handle, in_list_order> looking;   // with steps of looks to take
    std::set<file_id> claimed;         // every folder a job was made for
    std::size_t waiting = 0;           // entries held by jobs
    bool stopping = false;
    std::vector<std::thread> threads;

    reader_pool_state(tree_source& tree, const listing_settings& given)
        : source(tree), top_folder(tree.top), settings(given)
    {
    }
};

namespace {

using lock = std::unique_lock<std::mutex>;

void give_back(reader_pool_state& pool, folder_job& job, std::size_t entries)
{
    if (entries == 0)
        return;
    job.held -= entries;
    pool.waiting -= entries;
    pool.changed.notify_all();
}

// Whether `job` may read one more step of names: within the bound,
// unless the walk waits for it.
bool may_read_step(const reader_pool_state& pool, const folder_job& job)
{
    return job.wanted || pool.waiting + read_step <= most_waiting;
}

// Lets go of `job` and of every job below it.
void let_go_of(reader_pool_state& pool, folder_job& job)
{
    job.let_go = true;
    switch (job.state) {
    case job_state::queued:
        // Perhaps begun, and put back for the bound.
        pool.queued.erase(job.shared_from_this());
        give_back(pool, job, job.held);
        job.folder.reset();
        job.state = job_state::done;
        break;
    case job_state::reading:
    case job_state::looking:
        // Its thread gives back what it holds when it is through.
        break;
    case job_state::done:
        give_back(pool, job, job.held);
        for (auto& [at, inside] : job.inside)
            let_go_of(pool, *inside);
        job.inside.clear();
        break;
    }
}

source_folder& folder_of(reader_pool_state& pool, folder_job& job)
{
    return job.top ? pool.top_folder : *job.folder;
}

// A job for each folder in `job`'s listing that the walk may go into, by
// its place; only those of folders that no other job has claimed are
// kept, so that whichever path the threads reach a folder by first has
// it read ahead.
std::vector<std::pair<std::size_t, job_handle>> jobs_inside(const folder_job& job)
{
    std::vector<std::pair<std::size_t, job_handle>> inside;
    const folder_listing& names = job.read.names;
    for (std::size_t at = 0; at < names.listed.size(); ++at) {
        const listed_entry& e = names.listed[at];
        if (e.problem != 0 || names.status(e).kind != host_kind::folder)
            continue;
        job_handle made = std::make_shared<folder_job>();
        made->order = job.order;
        made->order += static_cast<char>(at >> 8);
        made->order += static_cast<char>(at & 0xFF);
        made->place = place_inside(job.place, names, e);
        made->id = names.status(e).id;
        inside.emplace_back(at, std::move(made));
    }
    return inside;
}

// Ends the read of `job`: its folders' jobs queued, the bound it holds
// beyond its entries given back. Called with the lock held, which it
// drops in between.
void finish_job(reader_pool_state& pool, lock& held, const job_handle& job)
{
    bool listed = job->read.outcome == read_outcome::listed && !job->let_go && !pool.stopping;
    std::vector<std::pair<std::size_t, job_handle>> inside;
    held.unlock();
    if (listed) {
        name_entries(folder_of(pool, *job), job->read.names, pool.settings, job->place);
        inside = jobs_inside(*job);
    } else {
        job->read.names = folder_listing();
    }
    job->folder.reset();
    held.lock();
    for (auto& [at, made] : inside) {
        const file_id& id = job->read.names.status(job->read.names.listed[at]).id;
        if (job->let_go || !pool.claimed.insert(id).second)
            continue;
        pool.queued.insert(made);
        job->inside.emplace_back(at, std::move(made));
    }
    std::size_t kept = job->let_go ? 0 : job->read.names.listed.size();
    give_back(pool, *job, job->held - kept);
    job->state = job_state::done;
    pool.changed.notify_all();
}

// Takes the next step of looks at `job`'s entries, and finishes the job
// after the last; false when no step is left to take. Called with the
// lock held, which it drops while it looks.
bool take_look(reader_pool_state& pool, lock& held, const job_handle& job)
{
    if (job->next_look == job->looks || pool.stopping)
        return false;
    std::size_t step = job->next_look++;
    if (job->next_look == job->looks)
        pool.looking.erase(job);
    held.unlock();
    look_at_entries(folder_of(pool, *job), job->read.names, pool.settings, job->place, step);
    held.lock();
    if (++job->looks_done == job->looks)
        finish_job(pool, held, job);
    return true;
}

// Opens the folder of `job` into `folder` again, after its open or its
// read found it missing (`job`'s reason says which): the folder holding
// it is read again, and it is opened as soon as that read finds its name,
// again while a read lists it, most_reads_again reads in all. False, with
// `job`'s outcome, where it is not opened: gone, where a read no longer
// lists it; unopened, where it cannot be opened for another reason; else
// `at_fault`, with `fault` in its reason after the last read. Not under
// the lock.
bool open_again(reader_pool_state& pool, folder_job& job, source_folder& folder,
                read_outcome at_fault, const char* fault)
{
    host_name_view path = job.place.host_path;
    std::size_t split = path.rfind(host_separator);
    host_name_view parent = split == host_name_view::npos ? host_name_view() : path.substr(0, split);
    const std::vector<host_name> wanted{
        host_name(split == host_name_view::npos ? path : path.substr(split + 1))};
    folder_read& read = job.read;
    while (job.reads_again < most_reads_again) {
        ++job.reads_again;
        opening opened = opening::gone;
        std::vector<bool> held;
        std::string why;
        bool read_again = read_again_and_look(
                              pool.top_folder.host, parent, wanted, held,
                              [&](std::size_t) {
                                  opened = open_source_folder(pool.source, path, job.id, folder,
                                                              read.why);
                              },
                              why) != reading::failed;
        if (opened == opening::opened) {
            read.outcome = read_outcome::listed;
            return true;
        }
        if (opened == opening::failed) {
            read.outcome = read_outcome::unopened;
            return false;
        }
        if (!read_again) {
            read.outcome = at_fault;
            read.why += ", and its folder cannot be read again to tell whether it was removed: " +
                        why;
            return false;
        }
        if (!held[0]) {
            read.outcome = read_outcome::gone;
            return false;
        }
        at_fault = read_outcome::unopened;
        fault = "it cannot be opened: ";
    }
    read.outcome = at_fault;
    read.why = std::string("its folder lists it, but ") + fault + read.why;
    return false;
}

// Opens the folder of `job` into `folder`, again while it is missing and
// its folder lists it; false, with `job`'s outcome, when it is not opened.
// Not under the lock.
bool open_job_folder(reader_pool_state& pool, folder_job& job, source_folder& folder)
{
    switch (open_source_folder(pool.source, job.place.host_path, job.id, folder, job.read.why)) {
    case opening::opened:
        return true;
    case opening::gone:
        return open_again(pool, job, folder, read_outcome::unopened, "it cannot be opened: ");
    case opening::failed:
        break;
    }
    job.read.outcome = read_outcome::unopened;
    return false;
}

enum class names_read {
    whole,     // every name read: the entries are to be looked at
    paused,    // the bound is reached: the rest is to be read later
    ended,     // the folder is not to be listed, or the pool stops
    removed,   // the folder was removed since it was opened
};

// Reads the names of `job`'s open folder, a step at a time within the
// bound. Called with the lock held, which it drops while it reads.
names_read read_steps(reader_pool_state& pool, lock& held, folder_job& job)
{
    folder_read& read = job.read;
    folder_entries& found = read.names.found;
    for (;;) {
        if (pool.stopping || job.let_go)
            return names_read::ended;
        if (!may_read_step(pool, job))
            return names_read::paused;
        job.held += read_step;
        pool.waiting += read_step;
        std::size_t before = found.entries.size();
        held.unlock();
        reading got = read_source_folder(pool.source, folder_of(pool, job),
                                         std::min(before + read_step, most_entries + 1), found,
                                         read.why);
        held.lock();
        give_back(pool, job, read_step - (found.entries.size() - before));
        if (got == reading::gone && !job.top)
            return names_read::removed;
        if (got == reading::failed || got == reading::gone) {
            read.outcome = read_outcome::unread;
            return names_read::ended;
        }
        if (found.entries.size() > most_entries) {
            read.outcome = read_outcome::too_many;
            return names_read::ended;
        }
        if (got == reading::whole)
            return names_read::whole;
    }
}

// Opens `job`'s folder by `open`, with the lock dropped meanwhile, and
// keeps it; false when it is not opened. Called with the lock held.
template <typename Open>
bool keep_opened(lock& held, folder_job& job, Open open)
{
    held.unlock();
    auto folder = std::make_unique<source_folder>();
    bool opened = open(*folder);
    held.lock();
    if (opened)
        job.folder = std::move(folder);
    return opened;
}

// Opens `job`'s folder, unless it is open already, and reads its names,
// then takes its entries to be looked at; a folder removed while it is
// read is read from its start again where it is to be opened again.
// Called with the lock held, which it drops while it works.
names_read read_names(reader_pool_state& pool, lock& held, folder_job& job)
{
    folder_read& read = job.read;
    if (!job.top && job.folder == nullptr &&
        !keep_opened(held, job, [&](source_folder& folder) { return open_job_folder(pool, job, folder); }))
        return names_read::ended;
    for (;;) {
        names_read got = read_steps(pool, held, job);
        if (got == names_read::whole)
            break;
        if (got != names_read::removed)
            return got;
        // From its start, where it is opened again.
        give_back(pool, job, job.held);
        read.names.found = folder_entries();
        job.folder.reset();
        if (!keep_opened(held, job, [&](source_folder& folder) {
                return open_again(pool, job, folder, read_outcome::unread, "its read fails: ");
            }))
            return names_read::ended;
    }
    read.why.clear();
    held.unlock();
    std::size_t looks = take_entries(read.names, pool.settings, job.place);
    held.lock();
    job.looks = looks;
    return names_read::whole;
}

// Reads `job`: its names, then its looks, shared with other threads when
// there are several steps of them; a job that reaches the bound is put
// back, to go on when there is room or the walk waits for it. Called with
// the lock held.
void read_job(reader_pool_state& pool, lock& held, const job_handle& job)
{
    pool.queued.erase(job);
    job->state = job_state::reading;
    switch (read_names(pool, held, *job)) {
    case names_read::whole:
        break;
    case names_read::paused:
        job->state = job_state::queued;
        pool.queued.insert(job);
        pool.changed.notify_all();
        return;
    case names_read::removed:   // opened again, or ended, by read_names
    case names_read::ended:
        finish_job(pool, held, job);
        return;
    }
    job->state = job_state::looking;
    if (job->looks == 0) {
        finish_job(pool, held, job);
        return;
    }
    if (job->looks > 1) {
        pool.looking.insert(job);
        pool.changed.notify_all();
    }
    while (take_look(pool, held, job)) {
    }
}

// A reading thread: the first job in list order it may take, until the
// pool stops. A folder's names are read only within the bound.
void read_folders(reader_pool_state& pool)
{
    leave_interrupts_to_main_thread();
    lock held(pool.guard);
    while (!pool.stopping) {
        job_handle look = pool.looking.empty() ? nullptr : *pool.looking.begin();
        job_handle next = pool.queued.empty() ? nullptr : *pool.queued.begin();
        bool may_read = next != nullptr && pool.waiting + read_step <= most_waiting;
        if (look != nullptr && (!may_read || in_list_order()(look, next)))
            take_look(pool, held, look);
        else if (may_read)
            read_job(pool, held, next);
        else
            pool.changed.wait(held);
    }
}

} // namespace

reader_pool::reader_pool(tree_source& source, const listing_settings& settings, unsigned threads)
    : state(new reader_pool_state(source, settings))
{
    // A large folder's listing, freed by one thread, is not kept for it.
    give_back_freed_memory();
    state->top = std::make_shared<folder_job>();
    state->top->top = true;
    state->queued.insert(state->top);
    state->top->id = source.top_id;
    state->claimed.insert(source.top_id);
    for (unsigned i = 1; i < threads; ++i) {
        try {
            state->threads.emplace_back(read_folders, std::ref(*state));
        } catch (const std::system_error&) {
            // The threads there are will do.
            break;
        }
    }
}

reader_pool::~reader_pool()
{
    stop_reading(*this);
}

folder_job& top_folder(reader_pool& pool)
{
    return *pool.state->top;
}

const folder_read& wait_for(reader_pool& given, folder_job& job)
{
    reader_pool_state& pool = *given.state;
    lock held(pool.guard);
    job.wanted = true;
    pool.changed.notify_all();
    const job_handle handle = job.shared_from_this();
    while (job.state != job_state::done && !pool.stopping) {
        if (job.state == job_state::queued)
            read_job(pool, held, handle);
        else if (job.state != job_state::looking || !take_look(pool, held, handle))
            pool.changed.wait(held);
    }
    // The walk holds its entries from now on, as it would with no thread.
    give_back(pool, job, job.held);
    return job.read;
}

folder_job& job_inside(reader_pool& given, folder_job& parent, std::size_t at)
{
    reader_pool_state& pool = *given.state;
    lock held(pool.guard);
    auto found = std::lower_bound(parent.inside.begin(), parent.inside.end(), at,
                                  [](const auto& job, std::size_t place) { return job.first < place; });
    if (found != parent.inside.end() && found->first == at)
        return *found->second;
    job_handle made = std::make_shared<folder_job>();
    made->order = parent.order;
    made->order += static_cast<char>(at >> 8);
    made->order += static_cast<char>(at & 0xFF);
    const folder_listing& names = parent.read.names;
    made->place = place_inside(parent.place, names, names.listed[at]);
    made->id = names.status(names.listed[at]).id;
    return *parent.inside.emplace(found, at, std::move(made))->second;
}

host_name_view job_host_path(const folder_job& job)
{
    return job.place.host_path;
}

void let_go(reader_pool& given, folder_job& parent, std::size_t at)
{
    reader_pool_state& pool = *given.state;
    lock held(pool.guard);
    auto found = std::lower_bound(parent.inside.begin(), parent.inside.end(), at,
                                  [](const auto& job, std::size_t place) { return job.first < place; });
    if (found == parent.inside.end() || found->first != at)
        return;
    let_go_of(pool, *found->second);
    parent.inside.erase(found);
}

void stop_reading(reader_pool& given)
{
    reader_pool_state& pool = *given.state;
    {
        lock held(pool.guard);
        pool.stopping = true;
        pool.changed.notify_all();
    }
    for (std::thread& thread : pool.threads)
        thread.join();
    pool.threads.clear();
}
