// The FAT volume reader on images made here by mkfs.fat and mtools: the
// volumes a file holds and their --volumes lines, names as the stored
// bytes (Shift_JIS ones written into the entries by hand), attributes,
// stamps, and every kind of damage made by changing bytes of a good image.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

#include "case_name.h"
#include "fat_image.h"
#include "fat_volume.h"
#include "fat_walk.h"
#include "skip_or_fail.h"

namespace {

// Each kind's volume as these tests make it: clusters of one sector, so
// that a folder of 65,536 entries fits in FAT16 and FAT32 volumes.
struct kind_case {
    // Names the case in failure messages, and the damage tests also put it into expected error
    // texts as {kind}.
    const char* name;
    fat_bits bits;
    fat_kind kind;
    // The size decides the kind, since a FAT volume's kind follows from its cluster count. At one
    // sector of 512 bytes a cluster, 1440 KiB is 2,880 sectors, below 4,085 (FAT12); 20000 KiB is
    // 40,000, below 65,525 (FAT16); 40000 KiB is 80,000, which leaves enough clusters for FAT32. A
    // change of size must keep the count in its range.
    unsigned kib;
};

// gtest finds this overload by the argument's type and prints the case's name in place of a dump
// of the struct's bytes.
void PrintTo(const kind_case& table_case, std::ostream* out)
{
    *out << table_case.name;
}

const kind_case kinds[] = {
    {"FAT12", fat_bits::fat12, fat_kind::fat12, 1440},
    {"FAT16", fat_bits::fat16, fat_kind::fat16, 20000},
    {"FAT32", fat_bits::fat32, fat_kind::fat32, 40000},
};

// Formats with one sector a cluster, so that tests can work out chain lengths as bytes / 512
// rounded up. `options` goes to the shell as it stands, so a value with spaces must bring its own
// quotes.
bool make_kind(const std::string& path, const kind_case& kind, const std::string& options = "")
{
    return make_fat_volume(path, kind.bits, kind.kib, "-s 1 " + options);
}

// The image is declared first because members are destroyed in reverse order: the volume goes
// before the image it was opened from.
struct opened {
    image_file image;
    fat_volume volume;
};

// Opens the volume at `offset` of the image `path`; an empty error when it opens.
std::string open_at(opened& open, const std::string& path, std::uint64_t offset = 0)
{
    std::string error;
    // The volume is tried only once the image has opened; both steps report through the same
    // `error`.
    if (!open_image(path.c_str(), open.image, error) ||
        !open_volume(open.volume, open.image, offset, error))
        return error.empty() ? "failed with no error" : error;
    return "";
}

// Base of the fixtures below. gtest builds a new fixture for each test, so each has its own `dir`
// and the fixed file names used in it do not meet those of another test.
class FatVolume : public testing::Test {
protected:
    void SetUp() override
    {
        // gtest does not run the test's body after a skip or a fatal failure recorded in SetUp, so
        // the bodies can take the FAT tools as present.
        if (skip_or_fail(fat_tools_missing()))
            return;
    }
    scratch_dir dir;
};

// --- the volumes of a file ---------------------------------------------

// A disk of 40 MiB: partition 1 FAT16 (label ONE), partition 2 a Linux
// one of zeros, partition 3 extended with logical drives 5 (FAT12, no
// label) and 6 (FAT16, label SIX); slot 4 empty.
bool make_partitioned_disk(const scratch_dir& dir, const std::string& path)
{
    // The volumes are made as separate files first, each as long as the partition meant for it:
    // 8192 KiB is 16,384 sectors and 1024 KiB is 2,048.
    std::string one = dir.file("one"), five = dir.file("five"), six = dir.file("six");
    if (!make_fat_volume(one, fat_bits::fat16, 8192, "-s 1 -n ONE") ||
        !make_fat_volume(five, fat_bits::fat12, 1024) ||
        !make_fat_volume(six, fat_bits::fat16, 8192, "-s 1 -n SIX"))
        return false;
    // Starts empty and grows as each table and volume is put in; the gaps between them are filled
    // with zeros, which also makes up the Linux partition.
    std::string disk;
    // Sectors: 1 at 2048 (16384 long), 2 at 18432 (4096), 3 at 22528
    // (40960): its first table at its start, drive 5 2048 sectors on; the
    // next table at 4096 from the extended start, drive 6 2048 from it.
    write_partition_table(disk, 0, {{0x06, 2048, 16384, 0x80}, {0x83, 18432, 4096},
                                    {0x05, 22528, 40960}});
    place_volume(disk, 2048 * 512, read_bytes(one));
    // The two entries count from different origins. The logical drive's start is relative to this
    // table, the link's to the extended partition's start; for this first table the two are the
    // same sector, 22528.
    write_partition_table(disk, 22528 * 512, {{0x01, 2048, 2048}, {0x05, 4096, 18432}});
    place_volume(disk, (22528 + 2048) * 512, read_bytes(five));
    // The second table lies at 22528 + 4096 = 26624. Its drive starts 2,048 sectors on, at 28672,
    // which is byte 14680064 in the expected lines.
    write_partition_table(disk, (22528 + 4096) * 512, {{0x06, 2048, 16384}});
    place_volume(disk, (22528 + 4096 + 2048) * 512, read_bytes(six));
    // 63,488 is 22528 + 40960, the end of the extended partition. Drive 6 ends at sector 45056, so
    // without this the file would stop short of what the first table claims.
    disk.resize(std::size_t(63488) * 512, '\0');
    write_bytes(path, disk);
    return true;
}

// One kind of image file and the lines expected for it. `make` writes the image to the path given
// and may keep helper files in the scratch folder; it returns false when the image could not be
// made.
struct found_case {
    const char* name;
    std::function<bool(const scratch_dir&, const std::string&)> make;
    // A line holds the partition's number or "-" for none, the volume's byte offset, its kind, its
    // size in bytes and its label. An empty text means that no volume is found.
    const char* lines;
};

void PrintTo(const found_case& table_case, std::ostream* out)
{
    *out << table_case.name;
}

const found_case found_cases[] = {
    {"bare_floppy_with_label",
     [](const scratch_dir&, const std::string& path) {
         // The inner quotes are for the shell: make_fat_volume pastes the options into its command
         // line unquoted, and the label has a space.
         return make_fat_volume(path, fat_bits::fat12, 1440, "-n 'MY DISK'");
     },
     "- 0 FAT12 1474560 MY DISK\n"},
    {"bare_fat16_no_label",
     [](const scratch_dir&, const std::string& path) {
         // With no "-n", mkfs.fat stores the label "NO NAME", which the expected line shows as it
         // stands. The size is 20000 * 1024 = 20480000 bytes.
         return make_fat_volume(path, fat_bits::fat16, 20000);
     },
     "- 0 FAT16 20480000 NO NAME\n"},
    // Its backup boot sector, six sectors in, is no second volume.
    {"bare_fat32",
     [](const scratch_dir&, const std::string& path) {
         return make_fat_volume(path, fat_bits::fat32, 40000, "-s 1 -n THIRTYTWO");
     },
     "- 0 FAT32 40960000 THIRTYTWO\n"},
    // The label set by mlabel in the root folder, as DOS shows it.
    {"label_in_the_root_folder",
     [](const scratch_dir&, const std::string& path) {
         // `{path}` makes a fat_place with offset 0, the whole file as one volume. The label is
         // set after formatting, so the line must show LATER and not the label mkfs.fat stored.
         return make_fat_volume(path, fat_bits::fat12, 720) && fat_label({path}, "LATER");
     },
     "- 0 FAT12 737280 LATER\n"},
    {"behind_a_header_of_4096_bytes",
     [](const scratch_dir& dir, const std::string& path) {
         std::string volume = dir.file("volume");
         if (!make_fat_volume(volume, fat_bits::fat12, 1440, "-n EMU"))
             return false;
         // Eight sectors of 0x01 bytes stand in front, so offset 0 holds neither a boot sector nor
         // a partition table and the volume has to be found at 4096.
         write_bytes(path, std::string(4096, '\x01') + read_bytes(volume));
         return true;
     },
     "- 4096 FAT12 1474560 EMU\n"},
    {"mbr_primary_and_logical", make_partitioned_disk,
     "1 1048576 FAT16 8388608 ONE\n"
     "5 12582912 FAT12 1048576 NO NAME\n"
     "6 14680064 FAT16 8388608 SIX\n"},
    {"no_volume", [](const scratch_dir&, const std::string& path) {
         // A file of zeros with a length that is no multiple of 512 (195 sectors and 160 bytes),
         // so the search also meets an incomplete last sector.
         write_bytes(path, std::string(100000, '\0'));
         return true;
     },
     ""},
};

class FatVolumesFound : public FatVolume, public testing::WithParamInterface<found_case> {};

TEST_P(FatVolumesFound, OneLineEach)
{
    std::string path = dir.file("disk.img");
    ASSERT_TRUE(GetParam().make(dir, path));
    std::string error;
    // volume_lines fills `error` as it runs, so the check of `error` has to follow this one.
    EXPECT_EQ(volume_lines(path, error), GetParam().lines);
    // Holds for the file without a volume too: finding none is an empty list, not an error.
    EXPECT_EQ(error, "");
}

// The empty first argument leaves the test names without a prefix, and case_name supplies the
// parameter's part of the name in place of gtest's running index.
INSTANTIATE_TEST_SUITE_P(, FatVolumesFound, testing::ValuesIn(found_cases), case_name<found_case>);

TEST_F(FatVolume, PartitionsOpenByTheirNumber)
{
    std::string path = dir.file("disk.img");
    ASSERT_TRUE(make_partitioned_disk(dir, path));
    // The place's offset sends mcopy to logical drive 6 inside the disk, so the file shows up only
    // if number 6 leads to that same volume.
    ASSERT_TRUE(fat_write({path, 14680064}, "SIX.TXT", "six\n"));
    image_file image;
    std::string error;
    ASSERT_TRUE(open_image(path.c_str(), image, error)) << error;

    fat_volume six;
    ASSERT_TRUE(open_partition(six, image, 6, error)) << error;
    EXPECT_EQ(volume_kind(six), fat_kind::fat16);
    EXPECT_EQ(volume_offset(six), 14680064u);
    // A walk's line is the path, the attributes in hexadecimal, the size and the stamp; 20 is the
    // archive bit, which a newly copied file has.
    EXPECT_EQ(walk(six, error), "\\SIX.TXT 20 4 20240506070810\n");
    EXPECT_EQ(error, "");

    // One volume object takes the three refusals in turn. Partition 2 exists but holds zeros, and
    // its offset is 18432 * 512 = 9437184; slot 4 is empty; 7 is one past the last logical drive.
    fat_volume other;
    EXPECT_FALSE(open_partition(other, image, 2, error));
    EXPECT_EQ(error, "partition 2 holds no sound FAT volume: no FAT boot sector at offset 9437184");
    EXPECT_FALSE(open_partition(other, image, 4, error));
    EXPECT_EQ(error, "no partition 4");
    EXPECT_FALSE(open_partition(other, image, 7, error));
    EXPECT_EQ(error, "no partition 7");
}

TEST_F(FatVolume, PartitionOfABareVolume)
{
    std::string path = dir.file("floppy.img");
    // A volume made by mkfs.fat ends its first sector with the bytes 0x55 0xAA, as an MBR does, so
    // the signature by itself does not prove a partition table.
    ASSERT_TRUE(make_fat_volume(path, fat_bits::fat12, 1440));
    image_file image;
    fat_volume volume;
    std::string error;
    ASSERT_TRUE(open_image(path.c_str(), image, error)) << error;
    EXPECT_FALSE(open_partition(volume, image, 1, error));
    EXPECT_EQ(error, "no partition table");
}

// A volume that runs past its partition is not that partition's.
TEST_F(FatVolume, VolumeLargerThanItsPartition)
{
    std::string path = dir.file("disk.img"), volume = dir.file("volume");
    ASSERT_TRUE(make_fat_volume(volume, fat_bits::fat12, 1440));
    std::string disk;
    // The entry gives 2,000 sectors, 1024000 bytes, to a volume of 1474560. The file itself holds
    // the whole volume, so it is the partition's end that is overrun, not the file's.
    write_partition_table(disk, 0, {{0x01, 1, 2000}});
    place_volume(disk, 512, read_bytes(volume));
    write_bytes(path, disk);
    std::string error;
    // The search leaves the volume out without a line; the reason comes from opening the partition
    // by number below.
    EXPECT_EQ(volume_lines(path, error), "");
    image_file image;
    fat_volume opened_volume;
    ASSERT_TRUE(open_image(path.c_str(), image, error)) << error;
    EXPECT_FALSE(open_partition(opened_volume, image, 1, error));
    EXPECT_EQ(error, "partition 1 holds no sound FAT volume: the volume's 1474560 bytes, from its "
                     "boot sector, run past the end (1024000 bytes from offset 512)");
}

// --- names, attributes, sizes and stamps --------------------------------

// Writes the stored name `to` over the entry stored as `from`.
void rename_stored(std::string& image, const std::string& from, const std::string& to)
{
    // Long-name entries are passed over by find_entry, so this is the short entry. The ASSERTs
    // leave only this helper: the caller goes on, though the test has failed.
    std::size_t at = find_entry(image, from);
    ASSERT_NE(at, std::string::npos) << from;
    // The new name must be as long as the old one. Any other length would shift the attribute byte
    // and the rest of the image behind it.
    ASSERT_EQ(to.size(), 11u);
    image.replace(at, 11, to);
}

// A volume holding what a DOS disk touched by Windows holds: long names
// and their aliases, a stale long name, a label, a deleted file, hidden,
// system and read-only files, a folder, and Shift_JIS short names.
bool fill_volume(const std::string& path)
{
    // The && chain stops at the first tool that fails. Its order matters: files take their
    // folder's entries in turn, and filled_tree lists them in that order.
    fat_place place{path};
    return fat_label(place, "MYDISK") && fat_write(place, "README", "read me\n") &&
           fat_write(place, "Long file name.txt", "long\n") &&
           fat_write(place, "Abc.txt", "an 8.3 name, a long one too\n") &&
           fat_write(place, "Stale long name.txt", "stale\n") &&
           fat_write(place, "GONE.TXT", "gone\n") && fat_delete(place, "GONE.TXT") &&
           fat_write(place, "HIDDEN.SYS", "h") && fat_attributes(place, "+h", "HIDDEN.SYS") &&
           fat_write(place, "SYSTEM.SYS", "s") && fat_attributes(place, "+s", "SYSTEM.SYS") &&
           fat_write(place, "READONLY.TXT", "r") && fat_attributes(place, "+r", "READONLY.TXT") &&
           fat_write(place, "PLAIN.TXT", "", "1980-01-01 00:00:00") &&
           fat_attributes(place, "-a", "PLAIN.TXT") &&
           fat_write(place, "BIG.DAT", std::string(5000, 'b'), "2107-12-31 23:59:58") &&
           fat_make_folder(place, "SUB") && fat_write(place, "SUB/INNER.TXT", "inner\n") &&
           fat_make_folder(place, "SUB/DEEP") && fat_write(place, "SJIS1.TXT", "1") &&
           fat_write(place, "SJIS2.TXT", "2") && fat_write(place, "SJIS3.TXT", "3") &&
           fat_write(place, "KANA.TXT", "k") && fat_make_folder(place, "SJISDIR") &&
           fat_write(place, "SJISDIR/IN.TXT", "in\n");
}

// Patches the names into the image's bytes, so it must run after the last mtools command that uses
// the old names, and on a volume made by fill_volume.
void write_shift_jis_names(std::string& image)
{
    rename_stored(image, "SJIS1   TXT", "\x83\x65\x83\x58\x83\x67  TXT");   // テスト.TXT
    // The second byte of this character, 0x5C, is the ASCII backslash, so the name would be broken
    // by code that looks for path separators byte by byte.
    rename_stored(image, "SJIS2   TXT", "\x95\x5C      TXT");               // 表.TXT
    // A first byte of 0xE5 marks a deleted entry, so FAT stores a name that really starts with it
    // as 0x05. The walk has to give 0xE5 back, as filled_tree shows.
    rename_stored(image, "SJIS3   TXT", "\x05\x40      TXT");               // 蕁.TXT
    rename_stored(image, "KANA    TXT", "\xB6\xC5      TXT");               // ｶﾅ.TXT
    rename_stored(image, "SJISDIR    ", "\x95\x5C\x8E\xA6       ");         // 表示
    // Its long name's checksum no longer matches: the long name is stale.
    rename_stored(image, "STALEL~1TXT", "RENAMED TXT");
}

// What a walk of the filled volume gives: entries in stored order, a folder's contents right after
// the folder. The label, the deleted file and the long names do not appear. The attributes add up
// from bits, so 22 is archive 0x20 plus hidden 0x02. Folders show the word "stamp", since mmd
// dates them by the clock.
const std::string filled_tree =
    "\\README 20 8 20240506070810\n"
    "\\LONGFI~1.TXT 20 5 20240506070810\n"
    "\\ABC.TXT 20 28 20240506070810\n"
    "\\RENAMED.TXT 20 6 20240506070810\n"
    "\\HIDDEN.SYS 22 1 20240506070810\n"
    "\\SYSTEM.SYS 24 1 20240506070810\n"
    "\\READONLY.TXT 21 1 20240506070810\n"
    "\\PLAIN.TXT 00 0 19800101000000\n"
    "\\BIG.DAT 20 5000 21071231235958\n"
    "\\SUB\\ 10 0 stamp\n"
    "\\SUB\\INNER.TXT 20 6 20240506070810\n"
    "\\SUB\\DEEP\\ 10 0 stamp\n"
    "\\\x83\x65\x83\x58\x83\x67.TXT 20 1 20240506070810\n"
    "\\\x95\x5C.TXT 20 1 20240506070810\n"
    "\\\xE5\x40.TXT 20 1 20240506070810\n"
    "\\\xB6\xC5.TXT 20 1 20240506070810\n"
    "\\\x95\x5C\x8E\xA6\\ 10 0 stamp\n"
    "\\\x95\x5C\x8E\xA6\\IN.TXT 20 3 20240506070810\n";

// Shared by two tests, which run once for each of the three kinds; their instantiation follows the
// second of them.
class FatVolumeKinds : public FatVolume, public testing::WithParamInterface<kind_case> {};

TEST_P(FatVolumeKinds, NamesAsStoredWithAttributesSizesAndStamps)
{
    std::string path = dir.file("volume.img");
    ASSERT_TRUE(make_kind(path, GetParam()));
    ASSERT_TRUE(fill_volume(path));
    // The whole image is read, patched in memory and written back before it is opened, so the
    // reader sees the finished names.
    std::string image = read_bytes(path);
    write_shift_jis_names(image);
    write_bytes(path, image);

    opened open;
    ASSERT_EQ(open_at(open, path), "");
    EXPECT_EQ(volume_kind(open.volume), GetParam().kind);
    std::string error;
    EXPECT_EQ(walk(open.volume, error), filled_tree);
    EXPECT_EQ(error, "");
}

// An entry whose name starts with a zero byte ends the folder, for DOS:
// the entries after it are not read.
TEST_F(FatVolume, FolderEndsAtAZeroByte)
{
    std::string path = dir.file("floppy.img");
    ASSERT_TRUE(make_fat_volume(path, fat_bits::fat12, 360) && fat_write({path}, "A.TXT", "a") &&
                fat_write({path}, "B.TXT", "b") && fat_write({path}, "C.TXT", "c"));
    std::string image = read_bytes(path);
    std::size_t b = find_entry(image, "B       TXT");
    ASSERT_NE(b, std::string::npos);
    // Only the first byte of B's entry is cleared. C's entry stays whole behind it, so a reader
    // that merely skipped the entry would still list C.TXT.
    image[b] = '\0';
    write_bytes(path, image);
    opened open;
    ASSERT_EQ(open_at(open, path), "");
    std::string error;
    EXPECT_EQ(walk(open.volume, error), "\\A.TXT 20 1 20240506070810\n");
    EXPECT_EQ(error, "");
}

// A volume whose FAT is too large to be read at opening (a FAT32 card of
// a gigabyte) is read through windows of it: a chain that leaps across
// them, and one that loops across them.
TEST_F(FatVolume, LargeFatReadInWindows)
{
    std::string path = dir.file("card.img");
    ASSERT_TRUE(make_fat_volume(path, fat_bits::fat32, 1100000, "-s 1"));
    // 1,024 bytes take two clusters of 512, the shortest chain that has a link to redirect.
    ASSERT_TRUE(fat_make_folder({path}, "SUB") &&
                fat_write({path}, "SUB/LEAP.TXT", std::string(1024, 'l')));
    // The boot sector, the FATs and the first clusters; the rest is empty.
    std::string start = read_range(path, 0, 24u << 20);
    fat_layout layout = layout_of(start);
    // Guards the size chosen above: 1,100,000 KiB gives about 2.17 million clusters, at 4 bytes
    // each a FAT of more than 8 MiB. A smaller volume would fail here and not quietly test
    // something else.
    ASSERT_GT(std::uint64_t(layout.clusters) * 4, 8u << 20);
    // Starts at the data area, which skips both FATs and keeps the search on entry boundaries. The
    // offset found is also the offset in the file, since `start` begins at byte 0.
    std::size_t leap = find_entry(start, "LEAP    TXT", static_cast<std::size_t>(layout.data));
    ASSERT_NE(leap, std::string::npos);
    std::uint32_t first = entry_cluster(start, layout, leap);
    // Clusters are numbered from 2, so the highest is clusters + 1 and this one is the last but
    // one: valid, and at the FAT's far end.
    std::uint32_t far = layout.clusters;   // in the FAT's last window
    // The file's chain becomes first, far, end: still two clusters, so its size still fits. Only
    // the first FAT is changed; the copy behind it keeps the old chain.
    set_fat_entry(start, layout, first, far);
    set_fat_entry(start, layout, far, end_of_chain(layout.bits));
    write_range(path, 0, start);
    {
        // The block closes this volume before the file is changed again, so the second opening
        // starts from the new bytes.
        opened open;
        ASSERT_EQ(open_at(open, path), "");
        std::string error;
        EXPECT_EQ(walk(open.volume, error),
                  "\\SUB\\ 10 0 stamp\n\\SUB\\LEAP.TXT 20 1024 20240506070810\n");
        EXPECT_EQ(error, "");
    }
    // Now far leads back to first and the chain has no end. The error is expected to name far, one
    // of the loop's two clusters.
    set_fat_entry(start, layout, far, first);
    write_range(path, 0, start);
    opened open;
    ASSERT_EQ(open_at(open, path), "");
    std::string error;
    walk(open.volume, error);
    EXPECT_EQ(error, "\\SUB\\LEAP.TXT: its cluster chain loops at cluster " +
                         std::to_string(far));
}

// Many threads read the same folders of one open volume at once, as the
// list maker's do, and each reads what one alone reads.
TEST_P(FatVolumeKinds, ReadByManyThreadsAtOnce)
{
    std::string path = dir.file("volume.img");
    ASSERT_TRUE(make_kind(path, GetParam()));
    ASSERT_TRUE(fill_volume(path));
    opened open;
    ASSERT_EQ(open_at(open, path), "");
    std::string error;
    // The text read by one thread before the others start is the measure for them.
    std::string alone = walk(open.volume, error);
    ASSERT_EQ(error, "");
    // Sized before any thread starts, so the vectors do not reallocate. Each thread writes only
    // its own elements, and no lock is needed for the results.
    std::vector<std::string> read(8), errors(8);
    std::vector<std::thread> threads;
    // `t` is captured by value because the loop goes on changing it while the threads run. The
    // rest is captured by reference and outlives them, as they are joined below.
    for (std::size_t t = 0; t < read.size(); ++t)
        threads.emplace_back([&, t] {
            // The repeats make overlapping reads likely. A thread stops at its first error, so a
            // later round cannot overwrite it; `read[t]` keeps the last round's text.
            for (int round = 0; round < 20 && errors[t].empty(); ++round)
                read[t] = walk(open.volume, errors[t]);
        });
    // Joining comes before the checks: until then the threads may still be writing their results.
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < read.size(); ++t) {
        EXPECT_EQ(read[t], alone);
        EXPECT_EQ(errors[t], "");
    }
}

INSTANTIATE_TEST_SUITE_P(, FatVolumeKinds, testing::ValuesIn(kinds), case_name<kind_case>);

// One stored date and time and what the reader must make of them. For 1994-03-31 13:05:58 the date
// is 14 << 9 | 3 << 5 | 31 = 0x1C7F and the time is 13 << 11 | 5 << 5 | 29 = 0x68BD.
struct stamp_case {
    const char* name;
    std::uint16_t date;   // (year - 1980) << 9 | month << 5 | day
    std::uint16_t time;   // hour << 11 | minute << 5 | seconds / 2
    const char* stamp;
    // False when the stored values are no real date or time; `stamp` is then the lowest one,
    // 1980-01-01 00:00:00. The flag is what tells that apart from a file truly stamped so.
    bool valid;
};

void PrintTo(const stamp_case& table_case, std::ostream* out)
{
    *out << table_case.name;
}

// Checks nothing, so that the table can ask for a month 13 or a day 0. Values must still fit their
// bits: 7 for the year (1980 to 2107), 4 for the month, 5 for the day.
constexpr std::uint16_t date_of(unsigned year, unsigned month, unsigned day)
{
    return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// Seconds are stored halved, so an odd second is lost. Hour 24, minute 60 and seconds 60 (stored
// as 30) fit their fields and reach the reader as impossible times.
constexpr std::uint16_t time_of(unsigned hour, unsigned minute, unsigned seconds)
{
    return static_cast<std::uint16_t>(hour << 11 | minute << 5 | seconds / 2);
}

// The leap years cover the century rule: 2000 divides by 400 and has a February 29, 2100 does not.
const stamp_case stamp_cases[] = {
    {"ordinary", date_of(1994, 3, 31), time_of(13, 5, 58), "19940331130558", true},
    {"lowest", date_of(1980, 1, 1), 0, "19800101000000", true},
    {"highest", date_of(2107, 12, 31), time_of(23, 59, 58), "21071231235958", true},
    {"february_29_of_a_leap_year", date_of(2000, 2, 29), 0, "20000229000000", true},
    {"date_zero", 0, 0, "19800101000000", false},
    {"month_zero", date_of(1999, 0, 1), 0, "19800101000000", false},
    {"day_zero", date_of(1999, 1, 0), 0, "19800101000000", false},
    {"month_13", date_of(1999, 13, 1), 0, "19800101000000", false},
    {"april_31", date_of(1999, 4, 31), 0, "19800101000000", false},
    {"february_29_of_2100", date_of(2100, 2, 29), 0, "19800101000000", false},
    {"february_29_of_2001", date_of(2001, 2, 29), 0, "19800101000000", false},
    {"hour_24", date_of(1999, 1, 1), time_of(24, 0, 0), "19800101000000", false},
    {"minute_60", date_of(1999, 1, 1), time_of(0, 60, 0), "19800101000000", false},
    {"seconds_60", date_of(1999, 1, 1), time_of(0, 0, 60), "19800101000000", false},
};

class FatStamps : public FatVolume, public testing::WithParamInterface<stamp_case> {};

TEST_P(FatStamps, DecodedOrTheLowest)
{
    std::string path = dir.file("floppy.img");
    ASSERT_TRUE(make_fat_volume(path, fat_bits::fat12, 360) && fat_write({path}, "A.TXT", "a"));
    std::string image = read_bytes(path);
    std::size_t at = find_entry(image, "A       TXT");
    ASSERT_NE(at, std::string::npos);
    // In a directory entry the time of the last change lies at byte 22 and its date at byte 24.
    put_le16(image, at + 22, GetParam().time);
    put_le16(image, at + 24, GetParam().date);
    write_bytes(path, image);
    opened open;
    ASSERT_EQ(open_at(open, path), "");
    std::vector<fat_dir_entry> entries;
    std::string error;
    // Folder 0 stands for the root, whichever kind the volume is.
    ASSERT_TRUE(read_folder(open.volume, 0, entries, error)) << error;
    // Checked fatally, because entries[0] is read next.
    ASSERT_EQ(entries.size(), 1u);
    // Compares the characters; EXPECT_EQ on C strings would compare addresses.
    EXPECT_STREQ(entries[0].stamp, GetParam().stamp);
    EXPECT_EQ(entries[0].stamp_valid, GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(, FatStamps, testing::ValuesIn(stamp_cases), case_name<stamp_case>);

// --- damage -------------------------------------------------------------

// A good volume of each kind for the damage to be made in: A.TXT of three
// clusters, SUB holding B.TXT.
std::string good_volume(const scratch_dir& dir, const kind_case& kind)
{
    // Formatting is slow next to copying bytes, so each kind's image is made once per test process
    // and kept under its name. Later calls return it without touching their own `dir`.
    static std::map<std::string, std::string> made;
    auto known = made.find(kind.name);
    if (known != made.end())
        return known->second;
    std::string path = dir.file("good.img");
    // 1,500 bytes take three clusters of 512. A.TXT is the first file on an empty volume, so they
    // follow one another, and the damage cases count on that when they use a_cluster() + 1 and +
    // 2.
    if (!make_kind(path, kind) || !fat_write({path}, "A.TXT", std::string(1500, 'a')) ||
        !fat_make_folder({path}, "SUB") || !fat_write({path}, "SUB/B.TXT", "b\n"))
        return "";
    // Reached only when the tools succeeded, so a failure is not remembered and the next call
    // tries again.
    return made[kind.name] = read_bytes(path);
}

// What a damage case is given to work on: the image's bytes, its layout,
// and where A.TXT's, SUB's and B.TXT's entries lie.
struct damage_site {
    // A reference, so a damage function changes the caller's string, which must outlive the site.
    std::string& image;
    // Taken from the good image and not worked out again, so it still holds after the boot sector
    // is damaged.
    fat_layout layout;
    std::size_t a, sub, b;
    // Reads the entry as it is now: once a case has overwritten the first cluster, this gives the
    // new value.
    std::uint32_t a_cluster() const { return entry_cluster(image, layout, a); }
    std::uint32_t sub_cluster() const { return entry_cluster(image, layout, sub); }
};

struct damage_case {
    const char* name;
    std::vector<fat_bits> kinds;
    // Changes the image in place, and may shorten it.
    std::function<void(damage_site&)> damage;
    // May hold figures in braces, as {a+1}, which expected_error replaces, because cluster numbers
    // and sizes differ between the kinds.
    const char* error;   // at opening when it starts "open: ", else the walk's
};

void PrintTo(const damage_case& table_case, std::ostream* out)
{
    *out << table_case.name;
}

const std::vector<fat_bits> all_kinds{fat_bits::fat12, fat_bits::fat16, fat_bits::fat32};
// A FAT32 root folder is a cluster chain like any other folder's, so it can loop or start outside
// the volume. FAT12 and FAT16 keep theirs in a fixed area ahead of the data.
const std::vector<fat_bits> chained_roots{fat_bits::fat32};
const std::vector<fat_bits> fixed_roots{fat_bits::fat12, fat_bits::fat16};

// Defined after the three lists above, which it copies while it is initialised. Where a case is
// limited to some kinds, the field it changes is the reason: the 16-bit sector count at byte 19
// holds the size of the FAT12 and FAT16 volumes (2,880 and 40,000 sectors), but 80,000 needs the
// 32-bit field. Reserving 65,535 sectors leaves the small volumes no data at all, yet leaves the
// FAT32 one fewer than 14,465 clusters, a FAT16 count.
const damage_case damage_cases[] = {
    {"file_chain_loops", all_kinds,
     [](damage_site& s) {
         // The chain becomes a, a+1, a+2 and then a+1 again, so the loop does not take in the
         // file's first cluster.
         set_fat_entry(s.image, s.layout, s.a_cluster() + 2, s.a_cluster() + 1);
     },
     "\\A.TXT: its cluster chain loops at cluster {a+1}"},
    {"file_chain_runs_past_the_volume", all_kinds,
     [](damage_site& s) { set_fat_entry(s.image, s.layout, s.a_cluster(), s.layout.clusters + 2); },
     "\\A.TXT: its cluster chain runs past the volume after cluster {a}: cluster {clusters+2} is "
     "outside the volume's clusters 2 to {clusters+1}"},
    {"file_chain_into_a_free_cluster", all_kinds,
     [](damage_site& s) { set_fat_entry(s.image, s.layout, s.a_cluster() + 1, 0); },
     "\\A.TXT: its cluster chain runs into a free cluster after cluster {a+1}"},
    {"file_chain_into_a_bad_cluster", all_kinds,
     [](damage_site& s) {
         // The mark is the end-of-chain value less 8: 0xFF7, 0xFFF7 or 0x0FFFFFF7.
         set_fat_entry(s.image, s.layout, s.a_cluster(), bad_cluster(s.layout.bits));
     },
     "\\A.TXT: its cluster chain runs into a bad cluster after cluster {a}"},
    {"file_larger_than_its_chain", all_kinds,
     [](damage_site& s) { put_le32(s.image, s.a + 28, 2000); },
     "\\A.TXT: its 2000 bytes need 4 clusters, its chain has 3"},
    {"file_with_no_cluster", all_kinds,
     [](damage_site& s) { set_entry_cluster(s.image, s.layout, s.a, 0); },
     "\\A.TXT: its 1500 bytes need 3 clusters, it has none"},
    {"file_first_cluster_outside", all_kinds,
     [](damage_site& s) { set_entry_cluster(s.image, s.layout, s.a, 1); },
     "\\A.TXT: its first cluster 1 is outside the volume's clusters 2 to {clusters+1}"},
    {"folder_chain_loops", all_kinds,
     [](damage_site& s) { set_fat_entry(s.image, s.layout, s.sub_cluster(), s.sub_cluster()); },
     "\\SUB: its cluster chain loops at cluster {sub}"},
    {"folder_first_cluster_outside", all_kinds,
     [](damage_site& s) { set_entry_cluster(s.image, s.layout, s.sub, s.layout.clusters + 2); },
     "\\SUB: its first cluster {clusters+2} is outside the volume's clusters 2 to {clusters+1}"},
    {"folder_holds_itself", all_kinds,
     [](damage_site& s) {
         // Byte 11 holds the attributes and 0x10 is the folder bit, so the file B.TXT turns into a
         // folder whose cluster can be pointed back up the tree.
         s.image[s.b + 11] = 0x10;
         set_entry_cluster(s.image, s.layout, s.b, s.sub_cluster());
     },
     "\\SUB\\B.TXT: holds its own parent or itself"},
    {"folder_holds_the_root_as_cluster_0", all_kinds,
     [](damage_site& s) {
         s.image[s.b + 11] = 0x10;
         // Cluster 0 is how a ".." entry names the root folder, for FAT32 too, so this makes the
         // root a child of SUB without giving its real cluster.
         set_entry_cluster(s.image, s.layout, s.b, 0);
     },
     "\\SUB\\B.TXT: holds its own parent or itself"},
    {"folder_holds_the_root_by_its_cluster", chained_roots,
     [](damage_site& s) {
         s.image[s.b + 11] = 0x10;
         // The same loop by the root's real cluster number, so comparing with 0 alone would not
         // catch it.
         set_entry_cluster(s.image, s.layout, s.b, s.layout.root_cluster);
     },
     "\\SUB\\B.TXT: holds its own parent or itself"},
    // 4,097 clusters of 512 bytes: 65,568 entries.
    {"folder_of_more_than_65536_entries", {fat_bits::fat16, fat_bits::fat32},
     [](damage_site& s) {
         // The new chain is laid in the volume's last 4,096 clusters, far from those the files
         // use. FAT12 is left out: its 2,880 sectors cannot hold so many.
         std::uint32_t last = s.layout.clusters + 1;
         // SUB keeps its first cluster and goes on to the 4,096 at the end. A cluster holds 512 /
         // 32 = 16 entries, so 4,096 clusters would be exactly 65,536 and one more passes the
         // limit. SUB's used entries end in its first cluster, so the refusal rests on the chain's
         // length.
         set_fat_entry(s.image, s.layout, s.sub_cluster(), last - 4095);
         for (std::uint32_t cluster = last - 4095; cluster < last; ++cluster)
             set_fat_entry(s.image, s.layout, cluster, cluster + 1);
         set_fat_entry(s.image, s.layout, last, end_of_chain(s.layout.bits));
     },
     "\\SUB: it holds more than 65536 entries"},
    {"root_chain_loops", chained_roots,
     [](damage_site& s) {
         // The root has no name of its own, so the error names it by a lone backslash.
         set_fat_entry(s.image, s.layout, s.layout.root_cluster, s.layout.root_cluster);
     },
     "\\: its cluster chain loops at cluster {root}"},
    {"boot_sector_no_sector_size", all_kinds, [](damage_site& s) { put_le16(s.image, 11, 0); },
     "open: no FAT boot sector at offset 0"},
    {"boot_sector_no_jump", all_kinds, [](damage_site& s) { s.image[0] = 0; },
     "open: no FAT boot sector at offset 0"},
    {"boot_sector_past_the_file", fixed_roots,
     [](damage_site& s) { put_le16(s.image, 19, get_le16(s.image, 19) + 1); },
     "open: the volume's {bytes+512} bytes, from its boot sector, run past the end ({bytes} bytes "
     "from offset 0)"},
    {"image_cut_short", all_kinds, [](damage_site& s) { s.image.resize(s.image.size() - 512); },
     "open: the volume's {bytes} bytes, from its boot sector, run past the end ({bytes-512} bytes "
     "from offset 0)"},
    {"boot_sector_fat_too_small", fixed_roots,
     [](damage_site& s) { put_le16(s.image, 22, 1); },
     "open: the boot sector's FAT of 1 sector is too small for its {clusters'} clusters"},
    {"boot_sector_reserves_everything", fixed_roots,
     [](damage_site& s) { put_le16(s.image, 14, 0xFFFF); },
     "open: the boot sector's reserved sectors, FATs and root folder ({ahead'} sectors) leave no "
     "room for data in its {sectors} sectors"},
    {"boot_sector_fat32_fields_too_few_clusters", chained_roots,
     [](damage_site& s) { put_le16(s.image, 14, 0xFFFF); },
     "open: the boot sector has a FAT32 volume's fields, but its {clusters'} clusters make it FAT16"},
    {"boot_sector_no_root_folder", fixed_roots, [](damage_site& s) { put_le16(s.image, 17, 0); },
     "open: the boot sector gives no root folder, but its {clusters'} clusters make it {kind}"},
    {"boot_sector_fat16_fields_on_fat32", chained_roots,
     [](damage_site& s) { put_le16(s.image, 22, get_le32(s.image, 36)); },
     "open: the boot sector has a FAT16 volume's fields, but its {clusters'} clusters make it FAT32"},
    {"boot_sector_root_cluster_outside", chained_roots,
     [](damage_site& s) { put_le32(s.image, 44, s.layout.clusters + 2); },
     "open: the boot sector's root folder cluster {clusters+2} is outside the volume's clusters 2 "
     "to {clusters+1}"},
};

// The error text with the figures of the damaged image put in its braces.
std::string expected_error(std::string text, const damage_site& s, const std::string& damaged,
                           const char* kind)
{
    // Figures with a prime come from the damaged boot sector, since the reader works out its
    // counts from what it finds there; the others come from the good image in `s`.
    fat_layout after = layout_of(damaged);
    // The 16-bit count holds unless it is zero; then the 32-bit one does.
    std::uint32_t sectors = get_le16(damaged, 19) != 0 ? get_le16(damaged, 19)
                                                        : get_le32(damaged, 32);
    // The undamaged volume's size. For the floppy it is 2,880 * 512 = 1474560, so {bytes+512} is
    // 1475072.
    std::uint64_t bytes = std::uint64_t(get_le16(s.image, 19) != 0 ? get_le16(s.image, 19)
                                                                    : get_le32(s.image, 32)) *
                          s.layout.bytes_per_sector;
    const std::map<std::string, std::string> figures{
        {"a", std::to_string(s.a_cluster())},
        {"a+1", std::to_string(s.a_cluster() + 1)},
        {"sub", std::to_string(s.sub_cluster())},
        {"root", std::to_string(s.layout.root_cluster)},
        {"clusters+1", std::to_string(s.layout.clusters + 1)},
        {"clusters+2", std::to_string(s.layout.clusters + 2)},
        {"clusters'", std::to_string(after.clusters)},
        {"ahead'", std::to_string(after.bytes_per_sector == 0
                                      ? 0
                                      : (after.data - after.offset) / after.bytes_per_sector)},
        {"sectors", std::to_string(sectors)},
        {"bytes", std::to_string(bytes)},
        {"bytes+512", std::to_string(bytes + 512)},
        {"bytes-512", std::to_string(bytes - 512)},
        {"kind", kind},
    };
    // Replaces the first brace pair until none is left. It ends because no figure contains a
    // brace.
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{')) {
        std::size_t close = text.find('}', open);
        // The length takes in both braces. A name missing from the table makes at() throw, so a
        // misspelt figure fails the test.
        text.replace(open, close - open + 1, figures.at(text.substr(open + 1, close - open - 1)));
    }
    return text;
}

class FatDamage : public FatVolume, public testing::WithParamInterface<damage_case> {};

TEST_P(FatDamage, RefusedWithWhatIsWrong)
{
    // One test covers the kinds its case names, in turn; the rest are passed over.
    for (const kind_case& kind : kinds) {
        const std::vector<fat_bits>& applies = GetParam().kinds;
        if (std::find(applies.begin(), applies.end(), kind.bits) == applies.end())
            continue;
        // Adds the kind to any failure reported in this round of the loop, as the test's name
        // gives only the damage.
        SCOPED_TRACE(kind.name);
        std::string good = good_volume(dir, kind);
        ASSERT_FALSE(good.empty());
        std::string damaged = good;
        // The site refers to `damaged`, while the layout and offsets come from `good`; they are
        // the same bytes until the damage is done. B.TXT's place is filled in next, as its search
        // needs SUB's.
        damage_site site{damaged, layout_of(good), find_entry(good, "A       TXT"),
                         find_entry(good, "SUB        "), 0};
        // SUB's contents lie behind the root folder that holds its entry, so the search starts
        // just past that entry.
        site.b = find_entry(good, "B       TXT", site.sub + 32);
        // These come before the damage, which uses the offsets to write into the image.
        ASSERT_NE(site.a, std::string::npos);
        ASSERT_NE(site.sub, std::string::npos);
        ASSERT_NE(site.b, std::string::npos);
        GetParam().damage(site);
        // The figures are those of the good image; `damaged` the bytes.
        std::string good_copy = good;
        // The figures need untouched bytes: after the case file_with_no_cluster, for one,
        // a_cluster() of the damaged image would be 0.
        damage_site before{good_copy, site.layout, site.a, site.sub, site.b};
        std::string expected = expected_error(GetParam().error, before, damaged, kind.name);

        std::string path = dir.file("damaged.img");
        write_bytes(path, damaged);
        opened open;
        std::string error = open_at(open, path);
        // The volume opened, so the damage has to show in the walk. A case that expects a refusal
        // at opening fails here, as its text starts with "open: ".
        if (error.empty()) {
            walk(open.volume, error);
            EXPECT_EQ(error, expected);
        } else {
            EXPECT_EQ("open: " + error, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, FatDamage, testing::ValuesIn(damage_cases), case_name<damage_case>);

}
