// TREVOLK.COM, the generator built for DOS, run in DOSBox on the native
// suite's case tables and compared byte for byte with the native tool on
// the same files: standard output redirected to a file (as `> SYNC.BAT`),
// the error stream, which ERR2FILE.COM puts in a file of its own (DOS's
// COMMAND.COM redirects no error stream), and the exit status as
// `if errorlevel` tells it. One DOSBox session runs a whole table, each
// case in a folder of its own on drive C:.
//
// DOSBox gives a program its command tail as DOS does; the native tool is
// given that tail split at spaces and tabs. A case whose command line holds
// `|`, `<` or `>` is left out: DOSBox's COMMAND.COM reads them as its own,
// a Shift_JIS second byte 0x7C too; nor one with `"`, after which DOSBox's
// COMMAND.COM takes the redirection as part of the tail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dosbox_session.h"
#include "generated_lists.h"
#include "merge_cases.h"
#include "program_cases.h"
#include "run_command.h"
#include "skip_or_fail.h"
#include "stop_cases.h"

namespace {

namespace fs = std::filesystem;

struct dos_case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;   // written in the case's folder
    std::string tail;       // the command tail, as typed after TREVOLK
    std::string earlier;    // what the redirected file holds before the run
    bool append = false;    // >> in place of >
};

struct dos_run {
    std::string out;
    std::string err;
    int status;
};

std::string missing_tools()
{
    if (std::string(TREVOLK_COM).empty() || std::string(TREVOLK_ERROR_STREAM_COM).empty() ||
        std::string(TREVOLK_BREAK_COM).empty())
        return "TREVOLK.COM is not built (clang, ld.lld and the 32-bit headers: Debian clang lld g++-multilib)";
    return missing_dosbox();
}

std::string folder_of(std::size_t index)
{
    char name[8];
    std::snprintf(name, sizeof name, "C%03zu", index);
    return name;
}

// The arguments DOS's command tail makes: split at spaces and tabs.
std::vector<std::string> split_tail(const std::string& tail)
{
    std::vector<std::string> args;
    std::string arg;
    for (char c : tail + " ") {
        if (c == ' ' || c == '\t') {
            if (!arg.empty())
                args.push_back(arg);
            arg.clear();
        } else {
            arg += c;
        }
    }
    return args;
}

bool dos_can_type(const dos_case& c)
{
    return c.tail.size() <= 100 && c.tail.find_first_of("|<>\"\r\n") == std::string::npos;
}

// A batch line's spelling of the tail: `%` twice.
std::string batch_spelling(const std::string& tail)
{
    std::string spelt;
    for (char c : tail) {
        spelt += c;
        if (c == '%')
            spelt += '%';
    }
    return spelt;
}

// Runs RUN.BAT of `dir` in one DOSBox session, with `dir` as drive C: and
// the drives that `mounts` (lines of DOSBox's autoexec) make.
void run_batch(const scratch_dir& dir, const std::string& mounts = "")
{
    run_dosbox_session(dir, "mount C " + dir.path + "\n" + mounts + "C:\ncall RUN.BAT\n", 600);
}

void write_case_files(const fs::path& folder, const dos_case& c, const std::string& output)
{
    fs::create_directories(folder);
    for (const auto& [name, bytes] : c.files)
        write_bytes((folder / name).string(), bytes);
    if (c.append)
        write_bytes((folder / output).string(), c.earlier);
}

// Runs the cases in one DOSBox session, each as
//     ERR2FILE ERR.TXT \TREVOLK.COM TAIL > OUT.TXT  (or >>)
// with the status left as the files that `if errorlevel` writes.
std::vector<dos_run> run_in_dosbox(const std::vector<dos_case>& cases, const scratch_dir& dir)
{
    fs::copy_file(TREVOLK_COM, dir.file("TREVOLK.COM"));
    fs::copy_file(TREVOLK_ERROR_STREAM_COM, dir.file("ERR2FILE.COM"));
    std::string batch;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        write_case_files(dir.file(folder_of(i)), cases[i], "OUT.TXT");
        batch += "CD \\" + folder_of(i) + "\r\n";
        batch += "\\ERR2FILE.COM ERR.TXT \\TREVOLK.COM " + batch_spelling(cases[i].tail) + (cases[i].append ? " >> " : " > ") +
                 "OUT.TXT\r\n";
        for (const char* level : {"1", "2", "255"})
            batch += std::string("IF ERRORLEVEL ") + level + " ECHO.>ST" + level + ".TXT\r\n";
    }
    batch += "CD \\\r\n";
    write_bytes(dir.file("RUN.BAT"), batch);
    run_batch(dir);
    std::vector<dos_run> runs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        fs::path folder = dir.file(folder_of(i));
        // COMMAND.COM makes the file of a redirection whatever the IF
        // finds: a condition met is one that wrote into it.
        auto met = [&](const char* level) {
            return !read_bytes((folder / ("ST" + std::string(level) + ".TXT")).string()).empty();
        };
        int status = met("255") ? 255 : met("2") ? 2 : met("1") ? 1 : 0;
        runs.push_back({read_bytes((folder / "OUT.TXT").string()), read_bytes((folder / "ERR.TXT").string()),
                        status});
    }
    return runs;
}

// The same cases with the native tool, each in a folder of its own.
std::vector<dos_run> run_natively(const std::vector<dos_case>& cases, const scratch_dir& dir)
{
    std::vector<dos_run> runs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        fs::path folder = dir.file(folder_of(i));
        write_case_files(folder, cases[i], "native.out");
        command_run got = run_command(TREVOLK_TOOL, folder.string(), split_tail(cases[i].tail),
                                      (cases[i].append ? ">>" : ">") + shell_quoted("native.out"));
        runs.push_back({read_bytes((folder / "native.out").string()), got.err, got.status});
    }
    return runs;
}

// Runs the cases DOS can type both ways and compares them; returns how
// many ran.
std::size_t expect_same_as_native(const std::vector<dos_case>& all)
{
    std::vector<dos_case> cases;
    for (const dos_case& c : all)
        if (dos_can_type(c))
            cases.push_back(c);
    scratch_dir dos_dir;
    scratch_dir native_dir;
    std::vector<dos_run> dos = run_in_dosbox(cases, dos_dir);
    std::vector<dos_run> native = run_natively(cases, native_dir);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(dos[i].out, native[i].out) << cases[i].name << ": TREVOLK " << cases[i].tail;
        EXPECT_EQ(dos[i].err, native[i].err) << cases[i].name << ": TREVOLK " << cases[i].tail;
        EXPECT_EQ(dos[i].status, native[i].status) << cases[i].name << ": TREVOLK " << cases[i].tail;
    }
    // Nothing is left behind on the drive: no temporary file of a script.
    std::set<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(dos_dir.path))
        left.insert(entry.path().filename().string());
    for (const char* made : {"TREVOLK.COM", "ERR2FILE.COM", "RUN.BAT", "dosbox.conf", "dosbox.log"})
        left.erase(made);
    for (std::size_t i = 0; i < cases.size(); ++i)
        left.erase(folder_of(i));
    EXPECT_TRUE(left.empty()) << *left.begin();
    return cases.size();
}

dos_case list_case(const std::string& name, const std::string& source, const std::string& destination,
                   const std::string& tail)
{
    return {name, {{"src.lst", source}, {"dst.lst", destination}}, tail, "", false};
}

TEST(dos_program, merge_cases_write_what_the_native_tool_writes)
{
    if (skip_or_fail(missing_tools()))
        return;
    std::vector<dos_case> cases;
    for (const merge_tables::merge_case& c : merge_tables::merge_cases)
        cases.push_back(list_case(c.name, c.source, c.destination, "A:\\ src.lst C:\\BAK\\ dst.lst"));
    EXPECT_EQ(expect_same_as_native(cases), merge_tables::merge_cases.size());
}

TEST(dos_program, lines_of_127_bytes_stop_where_the_native_tool_stops)
{
    if (skip_or_fail(missing_tools()))
        return;
    std::vector<dos_case> cases;
    for (const merge_tables::length_case& c : merge_tables::length_cases)
        cases.push_back(list_case(c.name, c.source, c.destination,
                                  "A:\\ src.lst " + merge_tables::drive_of_length(c.dst_drive_length) +
                                      " dst.lst"));
    EXPECT_EQ(expect_same_as_native(cases), merge_tables::length_cases.size());
}

// The folder's files, for a case that names lists in it.
std::vector<std::pair<std::string, std::string>> files_in(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files.emplace_back(entry.path().filename().string(), read_bytes(entry.path().string()));
    return files;
}

TEST(dos_program, command_lines_give_what_the_native_tool_gives)
{
    if (skip_or_fail(missing_tools()))
        return;
    std::vector<dos_case> cases;
    for (const program_tables::program_case& c : program_tables::program_cases) {
        // Redirections of the shell's, and a list that is a folder, which
        // DOS opens as no file (an open error, as on Windows), are the
        // native tests' alone.
        if (!c.output.empty() || c.args == std::vector<std::string>{"A:\\", "empty.lst", "C:\\", "."})
            continue;
        // A list's name longer than 8.3 is no DOS name: its first eight
        // letters name it in both runs.
        std::vector<std::pair<std::string, std::string>> files = files_in(c.dir);
        std::string tail;
        for (std::string arg : c.args) {
            for (auto& [name, bytes] : files) {
                std::size_t dot = name.find('.');
                if (name == arg && dot != std::string::npos && dot > 8) {
                    name = name.substr(0, 8) + name.substr(dot);
                    arg = name;
                }
            }
            tail += (tail.empty() ? "" : " ") + arg;
        }
        cases.push_back({c.name, files, tail, "", false});
    }
    // The usage text, the prefixes' refusals, the version and the help,
    // the warnings' runs; the Shift_JIS prefixes with a second byte 0x7C
    // and the 100,000-byte name are left out.
    EXPECT_GE(expect_same_as_native(cases), 25u);
}

// A stop after commands were written leaves the redirected file holding
// the message alone, after what it held before under >>; the million
// files in front of a list are twenty thousand here, still many times
// the output block.
TEST(dos_program, a_stop_leaves_the_redirected_file_holding_the_message_alone)
{
    if (skip_or_fail(missing_tools()))
        return;
    std::vector<dos_case> cases;
    for (const stop_tables::stop_case& c : stop_tables::stop_cases()) {
        int before_source = c.files_before_source == 0 ? 0 : 20000;
        int before_destination = c.files_before_destination == 0 ? 0 : 20000;
        std::string tail;
        for (const std::string& arg : c.args)
            tail += (tail.empty() ? "" : " ") + arg;
        dos_case made = list_case(c.name, many_files(before_source) + c.source,
                                  many_files(before_destination) + c.destination, tail);
        cases.push_back(made);
        made.append = true;
        made.earlier = "earlier line\r\n";
        cases.push_back(made);
    }
    EXPECT_EQ(expect_same_as_native(cases), cases.size());
}

} // namespace

namespace {

// The held-back folder names take the memory DOS gives past the program:
// in DOSBox's 640 KiB, some 36,000 of D000000's length (a paragraph
// each); past that, the out-of-memory message alone, status 1.
TEST(dos_program, held_back_folders_fill_the_memory_past_the_program)
{
    if (skip_or_fail(missing_tools()))
        return;
    std::vector<dos_case> cases = {
        list_case("30000 folders", "", many_directories(30000), "A:\\ src.lst C:\\ dst.lst"),
        list_case("40000 folders", "", many_directories(40000), "A:\\ src.lst C:\\ dst.lst"),
    };
    scratch_dir dir;
    std::vector<dos_run> dos = run_in_dosbox(cases, dir);
    scratch_dir native_dir;
    std::vector<dos_run> native = run_natively({cases[0]}, native_dir);
    EXPECT_EQ(dos[0].status, 0);
    EXPECT_TRUE(dos[0].out == native[0].out) << dos[0].out.size() << " bytes, not " << native[0].out.size();
    EXPECT_EQ(dos[1].out, "out of memory\r\n");
    EXPECT_EQ(dos[1].status, 1);
}

} // namespace

namespace {

// DOSBox's drive of a FAT image takes a write of zero bytes as no write,
// where DOS cuts the file: TREVOLK.COM finds it so before the run, holds
// the script until the end and writes it over the Ctrl-Z it tried the
// drive with. A stop leaves the message alone there too; an empty script
// leaves that Ctrl-Z, the end of a batch file.
TEST(dos_program, a_drive_that_cuts_no_file_gets_the_message_alone)
{
    std::string missing = missing_tools();
    if (missing.empty() && std::system("command -v mkfs.fat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1") != 0)
        missing = "mkfs.fat or mcopy is not installed (Debian packages dosfstools mtools)";
    if (skip_or_fail(missing))
        return;
    scratch_dir dir;
    fs::copy_file(TREVOLK_COM, dir.file("TREVOLK.COM"));
    write_bytes(dir.file("STOP.LST"), many_files(3000) + "1 *\r\n");
    write_bytes(dir.file("SMALL.LST"), many_files(50));
    write_bytes(dir.file("EMPTY.LST"), "");
    std::string image = dir.file("floppy.img");
    ASSERT_EQ(std::system(("mkfs.fat -C " + shell_quoted(image) + " 1440 >/dev/null").c_str()), 0);
    write_bytes(dir.file("RUN.BAT"), "TREVOLK A:\\ STOP.LST C:\\ EMPTY.LST > A:\\STOP.BAT\r\n"
                                     "IF ERRORLEVEL 1 ECHO.>ST1.TXT\r\n"
                                     "TREVOLK A:\\ SMALL.LST C:\\ EMPTY.LST > A:\\SMALL.BAT\r\n"
                                     "TREVOLK A:\\ EMPTY.LST C:\\ EMPTY.LST > A:\\EMPTY.BAT\r\n");
    run_batch(dir, "imgmount A " + image + " -t floppy\n");
    auto from_image = [&](const std::string& name) {
        std::string copy = dir.file("read-" + name);
        EXPECT_EQ(std::system(("mcopy -n -i " + shell_quoted(image) + " ::" + name + " " + shell_quoted(copy))
                                  .c_str()),
                  0);
        return read_bytes(copy);
    };
    EXPECT_EQ(from_image("STOP.BAT"), "STOP.LST(3001) : bad path\r\n");
    EXPECT_FALSE(read_bytes(dir.file("ST1.TXT")).empty());
    EXPECT_EQ(from_image("SMALL.BAT"), many_copies(50));
    EXPECT_EQ(from_image("EMPTY.BAT"), "\x1A");
}

} // namespace

namespace {

// Before DOS 3.3 the program says what it needs and ends with status 1,
// as DOSBox's VER SET makes DOS say of itself.
TEST(dos_program, needs_dos_3_3)
{
    if (skip_or_fail(missing_tools()))
        return;
    scratch_dir dir;
    fs::copy_file(TREVOLK_COM, dir.file("TREVOLK.COM"));
    write_bytes(dir.file("RUN.BAT"), "VER SET 3 20\r\nTREVOLK --version > OLD.TXT\r\n"
                                     "IF ERRORLEVEL 1 ECHO.>ST1.TXT\r\n"
                                     "VER SET 3 30\r\nTREVOLK --version > NEW.TXT\r\n");
    run_batch(dir);
    EXPECT_EQ(read_bytes(dir.file("OLD.TXT")), "DOS 3.3 or later is needed\r\n");
    EXPECT_FALSE(read_bytes(dir.file("ST1.TXT")).empty());
    EXPECT_EQ(read_bytes(dir.file("NEW.TXT")), "trevolk " TREVOLK_VERSION "\r\n");
}

} // namespace

namespace {

// The runtime's Ctrl-C path, which DOSBox never takes in the middle of a
// file call, entered through int 23h as DOS enters it: the undo runs and
// the run ends with status 1; held, the run goes on and ends so at the
// release.
TEST(dos_program, ctrl_c_undoes_then_ends_with_status_1)
{
    if (skip_or_fail(missing_tools()))
        return;
    scratch_dir dir;
    fs::copy_file(TREVOLK_BREAK_COM, dir.file("BREAKTST.COM"));
    write_bytes(dir.file("RUN.BAT"), "BREAKTST UNDO > UNDO.TXT\r\nIF ERRORLEVEL 1 ECHO.>ST1.TXT\r\n"
                                     "BREAKTST HOLD > HOLD.TXT\r\nIF ERRORLEVEL 1 ECHO.>ST2.TXT\r\n");
    run_batch(dir);
    EXPECT_EQ(read_bytes(dir.file("UNDO.TXT")), "undone\r\n");
    EXPECT_FALSE(read_bytes(dir.file("ST1.TXT")).empty());
    EXPECT_EQ(read_bytes(dir.file("HOLD.TXT")), "went on\r\nundone\r\n");
    EXPECT_FALSE(read_bytes(dir.file("ST2.TXT")).empty());
}

} // namespace
