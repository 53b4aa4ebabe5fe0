// The pool of folder readers. Every folder to read is a job, placed in
// list order by the places of its folders from the top; a thread takes
// the first job it may: a step of looks of a folder being read, or the
// next folder. A folder's names are read a step at a time, each step
// within the bound of entries read ahead of the walk, which the folder the
// walk waits for may pass. One lock guards every job's state; the work is
// done outside it.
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

// Entries one thread looks at in turn: a large folder's looks are shared
// out in steps of this many.
constexpr std::size_t look_step = 256;

enum class job_state { queued, reading, looking, done };

using job_handle = std::shared_ptr<folder_job>;

} // namespace

struct folder_job : std::enable_shared_from_this<folder_job> {
    std::string order;     // the places of its folders from the top, two bytes each, high first
    folder_place place;
    bool top = false;
    std::unique_ptr<host_folder> folder;   // open while it is read
    folder_read read;                      // the walk's once done
    // Guarded by the pool's lock:
    job_state state = job_state::queued;
    bool wanted = false;       // the walk waits for it: it is read whatever the bound
    bool let_go = false;       // nothing is wanted of it any more
    std::size_t held = 0;      // entries of the bound it holds
    std::size_t looks = 0;     // steps of looks, all told
    std::size_t next_look = 0;
    std::size_t looks_done = 0;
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
    host_folder& top_folder;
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

    reader_pool_state(host_folder& folder, const listing_settings& given)
        : top_folder(folder), settings(given)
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

// Takes `entries` of the bound for `job`, waiting while they would pass
// it, unless the walk waits for the job; false when the job is let go or
// the pool stops first.
bool take_bound(reader_pool_state& pool, lock& held, folder_job& job, std::size_t entries)
{
    pool.changed.wait(held, [&] {
        return pool.stopping || job.let_go || job.wanted ||
               pool.waiting + entries <= most_waiting;
    });
    if (pool.stopping || job.let_go)
        return false;
    job.held += entries;
    pool.waiting += entries;
    return true;
}

// Lets go of `job` and of every job below it.
void let_go_of(reader_pool_state& pool, folder_job& job)
{
    job.let_go = true;
    switch (job.state) {
    case job_state::queued:
        pool.queued.erase(job.shared_from_this());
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

host_folder& folder_of(reader_pool_state& pool, folder_job& job)
{
    return job.top ? pool.top_folder : *job.folder;
}

// The jobs of the folders in `job`'s listing that no job was made for:
// whichever path reaches a folder first in the read has it read ahead.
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
    folder_listing& names = job->read.names;
    look_at_entries(folder_of(pool, *job), names, step * look_step,
                    std::min(names.listed.size(), (step + 1) * look_step));
    held.lock();
    if (++job->looks_done == job->looks)
        finish_job(pool, held, job);
    return true;
}

// Opens `job`'s folder and reads its names, a step at a time within the
// bound; false when it has no entries to look at.
bool read_names(reader_pool_state& pool, lock& held, folder_job& job)
{
    folder_read& read = job.read;
    if (!job.top) {
        held.unlock();
        job.folder = std::make_unique<host_folder>();
        opening opened = open_folder(pool.top_folder, job.place.host_path, *job.folder, read.why);
        held.lock();
        if (opened != opening::opened) {
            read.outcome = opened == opening::gone ? read_outcome::gone : read_outcome::unopened;
            return false;
        }
    }
    folder_entries& found = read.names.found;
    for (;;) {
        if (!take_bound(pool, held, job, read_step))
            return false;
        std::size_t before = found.entries.size();
        held.unlock();
        reading got = read_folder(folder_of(pool, job), std::min(before + read_step, most_entries + 1),
                                  found, read.why);
        held.lock();
        give_back(pool, job, read_step - (found.entries.size() - before));
        if (got == reading::failed) {
            read.outcome = read_outcome::unread;
            return false;
        }
        if (found.entries.size() > most_entries) {
            read.outcome = read_outcome::too_many;
            return false;
        }
        if (got == reading::whole)
            break;
    }
    held.unlock();
    take_entries(read.names, pool.settings, job.place);
    held.lock();
    return true;
}

// Reads `job`: its names, then its looks, shared with other threads when
// there are several steps of them. Called with the lock held.
void read_job(reader_pool_state& pool, lock& held, const job_handle& job)
{
    pool.queued.erase(job);
    job->state = job_state::reading;
    if (!read_names(pool, held, *job)) {
        finish_job(pool, held, job);
        return;
    }
    job->state = job_state::looking;
    job->looks = (job->read.names.listed.size() + look_step - 1) / look_step;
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
// pool stops. A folder not yet begun is begun only within the bound.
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

reader_pool::reader_pool(host_folder& top, const file_id& top_id, const listing_settings& settings,
                         unsigned threads)
    : state(new reader_pool_state(top, settings))
{
    state->top = std::make_shared<folder_job>();
    state->top->top = true;
    state->queued.insert(state->top);
    state->claimed.insert(top_id);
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
    return *parent.inside.emplace(found, at, std::move(made))->second;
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
