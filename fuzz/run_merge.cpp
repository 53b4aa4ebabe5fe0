// The merge run on two lists given as bytes, through memory streams.
#include "run_merge.h"

#include <cstdio>
#include <cstdlib>

#include "list_reader.h"
#include "merge.h"
#include "script_writer.h"

TREVOLK_SCAN_BEGIN

bool run_merge(const std::uint8_t* source_data, std::size_t source_size, const std::uint8_t* destination_data,
               std::size_t destination_size, std::size_t block, std::string& script)
{
    // fmemopen refuses a size of zero; one space reads as an empty list.
    static char blank[] = " ";
    // The cast only satisfies fmemopen's signature: a stream opened with "rb" does not write to
    // the bytes.
    std::FILE* source_file = source_size ? fmemopen(const_cast<std::uint8_t*>(source_data), source_size, "rb")
                                         : fmemopen(blank, 1, "rb");
    std::FILE* destination_file =
        destination_size ? fmemopen(const_cast<std::uint8_t*>(destination_data), destination_size, "rb")
                         : fmemopen(blank, 1, "rb");

    // open_memstream fills these in when the stream is flushed or closed, so they are not read
    // before the fclose below.
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* sink = open_memstream(&bytes, &size);
    merge_status status;
    {
        list_file source;
        list_file destination;
        script_output out;
        // A failure to set up aborts, since a false return means that the merge itself stopped.
        if (!attach_list(source, source_file, "src", block) ||
            !attach_list(destination, destination_file, "dst", block) ||
            !open_output(out, sink))
            std::abort();
        status = merge(source, destination, "A:", "C:", out);
        // Finished before the sink is closed and while `out` still exists; the script is taken
        // from the buffer only after both.
        if (!finish_output(out))
            std::abort();
    }
    std::fclose(sink);
    script.assign(bytes, size);
    // The buffer outlives its stream and is the caller's to free, once `script` has its copy.
    std::free(bytes);
    return status == merge_status::done;
}

TREVOLK_SCAN_END
