// PC-98 disks and the images Japanese emulators keep, read through the FAT
// reader: a PC-98 partition table written by hand over volumes mkfs.fat
// made (sectors of 512 and 1,024 bytes), behind no header, an HDI's and an
// NHD's; FDI and D88 floppies, a D88's sectors shuffled in each track;
// sectors of 256 to 4,096 bytes; and damage to each header and table.
#include <gtest/gtest.h>

#include <map>

#include "case_name.h"
#include "disk_image.h"
#include "fat_image.h"
#include "fat_volume.h"
#include "fat_walk.h"
#include "skip_or_fail.h"

namespace {

// Each test gets its own scratch directory, so image files written under the same name by two
// tests never meet. GoogleTest leaves out a test's body when SetUp skips or fails fatally, so the
// bodies need no check of their own for the FAT tools.
class DiskLayout : public testing::Test {
protected:
    void SetUp() override
    {
        if (skip_or_fail(fat_tools_missing()))
            return;
    }
    scratch_dir dir;
};

// 512 bytes times 17 sectors times 8 heads is 69632 bytes. The expected offsets below are counted
// in this unit.
const std::uint64_t cylinder = pc98_geometry.cylinder_bytes();

// The PC-98 disk and the floppy, made once for all the tests.
const std::string& pc98_disk(const scratch_dir& dir)
{
    // Only the first call builds the disk, in that caller's directory; later calls ignore `dir`.
    // What is kept is the bytes and not a path, so they outlast the first test's scratch
    // directory. An empty string is kept as well, so callers check for it before use.
    static const std::string made = make_pc98_disk(dir);
    return made;
}

const std::string& pc98_floppy(const scratch_dir& dir)
{
    static const std::string made = make_pc98_floppy(dir);
    return made;
}

// What opening does with the image `path`: the volume at the disk's start,
// partition `partition`, or the volume at `offset`; the tree walked, or
// the error.
std::string walked(const std::string& path, int partition = 0, long long offset = -1)
{
    // Declared before the volume, so the image is destroyed after it.
    image_file image;
    fat_volume volume;
    std::string error;
    // A partition number other than 0 wins over an offset. The offset's "none" is -1 because 0 is
    // a place worth asking for, as the floppy tests do.
    bool opened = open_image(path.c_str(), image, error) &&
                  (partition != 0  ? open_partition(volume, image, partition, error)
                   : offset >= 0   ? open_volume(volume, image, std::uint64_t(offset), error)
                                   : open_disk_volume(volume, image, error));
    if (!opened)
        return "error: " + error;
    // An error during the walk replaces the whole tree, so a partly read tree can't pass for a
    // full one.
    std::string tree = walk(volume, error);
    return error.empty() ? tree : "error: " + error;
}

// A line holds the path, the attributes in hex (20 a file, 10 a folder), the size and the time.
// Folders carry the word "stamp" in place of a time.
const char two_tree[] = "\\SUB\\ 10 0 stamp\n\\SUB\\TWO.TXT 20 4 20240506070810\n";
const char floppy_tree[] = "\\A.TXT 20 2 20240506070810\n\\SUB\\ 10 0 stamp\n"
                           "\\SUB\\IN.TXT 20 3000 20240506070810\n";

// --- the PC-98 partition table behind each header ------------------------

struct header_case {
    const char* name;
    std::string (*header)();
    // Added to every offset expected from the list, since those count from the start of the file
    // and not of the disk.
    std::uint64_t start;   // of the disk in the file
};

// GoogleTest finds this by the argument's type and uses it in failure messages; without it the
// struct would be shown as raw bytes.
void PrintTo(const header_case& table_case, std::ostream* out)
{
    *out << table_case.name;
}

// The last case's geometry has the right size, 512 * 17 * 16 * 150 = 20889600 bytes, the same as 8
// heads and 300 cylinders. The header therefore agrees with its data, and only the place of the
// boot sectors tells that its cylinders are twice too long.
const header_case header_cases[] = {
    // The geometry from the volumes' boot sectors.
    {"bare_dump", [] { return std::string(); }, 0},
    {"hdi", [] { return anex86_header(pc98_geometry); }, 4096},
    {"nhd", [] { return nhd_header(pc98_geometry); }, 512},
    // The header's geometry puts no boot sector where the entries say; the
    // boot sectors' does.
    {"hdi_of_another_geometry", [] { return anex86_header({512, 17, 16, 150}); }, 4096},
};

// DiskLayout already derives from testing::Test, so the parameter comes in through the interface
// class; TestWithParam would bring in a second Test base.
class Pc98Headers : public DiskLayout, public testing::WithParamInterface<header_case> {};

TEST_P(Pc98Headers, PartitionsFoundAndOpenedByTheirNumber)
{
    const std::string& disk = pc98_disk(dir);
    ASSERT_FALSE(disk.empty());
    std::string path = dir.file("disk.img");
    write_bytes(path, GetParam().header() + disk);
    std::uint64_t start = GetParam().start;
    std::string error;
    // Partition 1 fills cylinders 1 to 130 (130 * 69632 = 9052160 bytes) and partition 2 cylinders
    // 131 to 160 (30 * 69632 = 2088960). Partition 4 has an entry but no volume, so the list
    // leaves it out without an error.
    EXPECT_EQ(volume_lines(path, error),
              "1 " + std::to_string(start + cylinder) + " FAT16 9052160 PART1\n2 " +
                  std::to_string(start + 131 * cylinder) + " FAT12 2088960 PART2\n");
    EXPECT_EQ(error, "");
    EXPECT_EQ(walked(path, 1), "\\ONE.TXT 20 4 20240506070810\n");
    EXPECT_EQ(walked(path, 2), two_tree);
    // The same volume as partition 2, reached by the offset that the list printed for it.
    EXPECT_EQ(walked(path, 0, static_cast<long long>(start + 131 * cylinder)), two_tree);
    EXPECT_EQ(walked(path, 3), "error: no partition 3");
    // Asked for by number, an entry without a volume gives its reason and the offset looked at,
    // unlike number 3, which counts as no partition at all.
    EXPECT_EQ(walked(path, 4), "error: partition 4 holds no sound FAT volume: no FAT boot "
                               "sector at offset " +
                                   std::to_string(start + 161 * cylinder));
    EXPECT_EQ(walked(path, 17), "error: no partition 17");
}

// The empty first argument leaves the test names without a prefix. GoogleTest refuses two cases of
// one name, so the names in the table must still differ once case_name has turned their
// punctuation into underscores.
INSTANTIATE_TEST_SUITE_P(, Pc98Headers, testing::ValuesIn(header_cases), case_name<header_case>);

// A PC-98 disk whose partitions hold no volume where their entries say:
// none is listed, and the disk says what it is.
TEST_F(DiskLayout, Pc98TableWithNoSoundVolume)
{
    // All zeros apart from the table written next, so no entry can lead to a boot sector.
    std::string disk(static_cast<std::size_t>(pc98_geometry.bytes()), '\0');
    write_pc98_table(disk, 512, pc98_entries());
    std::string path = dir.file("empty.hdi");
    write_bytes(path, anex86_header(pc98_geometry) + disk);
    std::string error;
    EXPECT_EQ(volume_lines(path, error), "");
    EXPECT_EQ(error, "");
    EXPECT_EQ(walked(path), "error: its PC-98 partition table holds no sound FAT volume");
    // 4096 bytes of HDI header and one cylinder of 69632 make 73728.
    EXPECT_EQ(walked(path, 1), "error: partition 1 holds no sound FAT volume: no FAT boot sector "
                               "at offset 73728");
}

// An AT's disk, with an MBR, in an HDI image: its partitions lie from the
// disk's start, behind the header.
TEST_F(DiskLayout, MbrBehindAnHdiHeader)
{
    // 512 * 63 * 16 * 5 is 2580480 bytes, room enough for the partition, which ends at sector
    // 4096, byte 2097152.
    const chs geometry{512, 63, 16, 5};
    std::string volume = dir.file("volume");
    ASSERT_TRUE(make_fat_volume(volume, fat_bits::fat12, 1024, "-n ATDISK") &&
                fat_write({volume}, "AT.TXT", "at\n"));
    std::string disk;
    // One FAT12 partition (type 0x01) from sector 2048, 2048 sectors long: just the 1024 KiB of
    // the volume made above.
    write_partition_table(disk, 0, {{0x01, 2048, 2048}});
    place_volume(disk, 2048 * 512, read_bytes(volume));
    // Filled up to the geometry's size, because an HDI header whose geometry doesn't match its
    // data is refused.
    disk.resize(static_cast<std::size_t>(geometry.bytes()), '\0');
    std::string path = dir.file("at.hdi");
    write_bytes(path, anex86_header(geometry) + disk);
    std::string error;
    // The partition starts at 2048 * 512 = 1048576 on the disk, and 4096 bytes of header before it
    // make 1052672.
    EXPECT_EQ(volume_lines(path, error), "1 1052672 FAT12 1048576 ATDISK\n");
    EXPECT_EQ(walked(path, 1), "\\AT.TXT 20 3 20240506070810\n");
}

// --- a PC-98 table whose entries are wrong -------------------------------

struct table_damage {
    const char* name;
    // Changes one field of an otherwise good table. The vector counts from 0 and the messages from
    // 1, so e[3] is "entry 4".
    void (*damage)(std::vector<pc98_entry>&);
    const char* error;
};

void PrintTo(const table_damage& table_case, std::ostream* out)
{
    *out << table_case.name;
}

// End cylinders belong to their partition. A second entry that starts at cylinder 130 thus shares
// it with the first, and an end at cylinder 300 reaches byte 301 * 69632 = 20959232, one cylinder
// past the disk. Heads count from 0, so 8 is the first one outside.
const table_damage table_damages[] = {
    {"entries_overlap", [](std::vector<pc98_entry>& e) { e[1].start_cylinder = 130; },
     "the PC-98 partition table's entries 1 and 2 overlap"},
    {"an_entry_past_the_disk", [](std::vector<pc98_entry>& e) { e[3].end_cylinder = 300; },
     "the PC-98 partition table's entry 4 ends at byte 20959232, past the disk's end "
     "(20889600 bytes)"},
    {"a_head_outside_the_geometry", [](std::vector<pc98_entry>& e) { e[1].start_head = 8; },
     "the PC-98 partition table's entry 2 has a head or sector outside a cylinder of 8 heads "
     "of 17 sectors"},
    {"an_end_before_the_start", [](std::vector<pc98_entry>& e) { e[3].end_cylinder = 100; },
     "the PC-98 partition table's entry 4 ends before it starts"},
    {"a_start_inside_the_table", [](std::vector<pc98_entry>& e) { e[0].start_cylinder = 0; },
     "the PC-98 partition table's entry 1 starts at sector 0, before the table ends"},
};

class Pc98TableDamage : public DiskLayout, public testing::WithParamInterface<table_damage> {};

TEST_P(Pc98TableDamage, RefusedWithWhatIsWrong)
{
    // A copy, because the table is written over below and the shared disk must stay whole for the
    // other tests.
    std::string disk = pc98_disk(dir);
    ASSERT_FALSE(disk.empty());
    std::vector<pc98_entry> entries = pc98_entries();
    GetParam().damage(entries);
    write_pc98_table(disk, 512, entries);
    std::string path = dir.file("disk.hdi");
    write_bytes(path, anex86_header(pc98_geometry) + disk);
    std::string error;
    // One wrong entry refuses the whole table: nothing is listed, and partition 2 can't be opened
    // even where the damage is in entry 4.
    EXPECT_EQ(volume_lines(path, error), "");
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(walked(path, 2), std::string("error: ") + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(, Pc98TableDamage, testing::ValuesIn(table_damages),
                         case_name<table_damage>);

// --- emulators' headers that are wrong -----------------------------------

struct header_damage {
    const char* name;
    // Gets both good disks and returns a whole file, header included; each case uses the one it
    // needs.
    std::string (*image)(const std::string& disk, const std::string& floppy);
    const char* error;
};

void PrintTo(const header_damage& table_case, std::ostream* out)
{
    *out << table_case.name;
}

std::string hdi(const std::string& disk)
{
    return anex86_header(pc98_geometry) + disk;
}

std::string nhd(const std::string& disk)
{
    return nhd_header(pc98_geometry) + disk;
}

// Works on its own copy of `image` and overwrites four bytes at `at`, or two when `wide` is false,
// in little-endian order.
std::string with(std::string image, std::size_t at, std::uint32_t value, bool wide = true)
{
    if (wide)
        put_le32(image, at, value);
    else
        put_le16(image, at, value);
    return image;
}

// In the HDI and FDI cases the sector size lies at byte 16, the sectors a track at 20, the heads
// at 24 and the cylinders at 28. In the NHD cases the header's size lies at 0x110, the cylinders
// at 0x114 and the heads at 0x118. Each message repeats the changed figure next to the ones left
// alone.
const header_damage header_damages[] = {
    {"hdi_data_past_the_file",
     [](const std::string& disk, const std::string&) {
         // One cylinder is cut from the end: 4096 + 20889600 - 69632 = 20824064 bytes remain.
         return hdi(disk).substr(0, 4096 + disk.size() - 69632);
     },
     "the HDI header's 20889600 bytes of data from byte 4096 run past the end of the file "
     "(20824064 bytes)"},
    {"hdi_geometry_not_its_data",
     [](const std::string& disk, const std::string&) { return with(hdi(disk), 28, 299); },
     "the HDI header's geometry, 299 cylinders of 8 heads of 17 sectors of 512 bytes (20819968 "
     "bytes), is not its 20889600 bytes of data"},
    {"hdi_sector_size",
     [](const std::string& disk, const std::string&) { return with(hdi(disk), 16, 500); },
     "the HDI header's sector size of 500 bytes is none of 256, 512, 1024, 2048 and 4096"},
    {"fdi_geometry_not_its_data",
     [](const std::string&, const std::string& floppy) {
         // 77 * 2 * 9 * 1024 is 1419264 bytes, where the true 8 sectors a track give 1261568.
         return with(anex86_header(pc98_floppy_geometry, 0x90) + floppy, 20, 9);
     },
     "the FDI header's geometry, 77 cylinders of 2 heads of 9 sectors of 1024 bytes (1419264 "
     "bytes), is not its 1261568 bytes of data"},
    {"nhd_header_size",
     [](const std::string& disk, const std::string&) { return with(nhd(disk), 0x110, 100); },
     "the NHD header's size of 100 bytes is not from 286 to the file's 20890112"},
    {"nhd_geometry_past_the_file",
     [](const std::string& disk, const std::string&) { return with(nhd(disk), 0x114, 301); },
     "the NHD header's geometry, 301 cylinders of 8 heads of 17 sectors of 512 bytes (20959232 "
     "bytes), runs past the end of the file (20890112 bytes, the header's 512 among them)"},
    {"nhd_no_heads",
     [](const std::string& disk, const std::string&) {
         // Only two bytes are written, as the heads take no more here; the message still expects
         // the 17 sectors.
         return with(nhd(disk), 0x118, 0, false);
     },
     "the NHD header's geometry, 300 cylinders of 0 heads of 17 sectors of 512 bytes, has no "
     "sectors"},
    {"hdi_heads_no_disk_has",
     [](const std::string& disk, const std::string&) { return with(hdi(disk), 24, 1u << 31); },
     "the HDI header's geometry, 300 cylinders of 2147483648 heads of 17 sectors of 512 bytes, "
     "has more than 255 heads or sectors a track"},
    {"nhd_cut_short",
     [](const std::string& disk, const std::string&) { return nhd(disk).substr(0, 200); },
     "the NHD header is cut short: the file ends at byte 200"},
};

class EmulatorHeaderDamage : public DiskLayout,
                             public testing::WithParamInterface<header_damage> {};

TEST_P(EmulatorHeaderDamage, RefusedNamingTheFormat)
{
    const std::string& disk = pc98_disk(dir);
    const std::string& floppy = pc98_floppy(dir);
    ASSERT_FALSE(disk.empty() || floppy.empty());
    std::string path = dir.file("damaged.img");
    write_bytes(path, GetParam().image(disk, floppy));
    std::string error;
    EXPECT_EQ(volume_lines(path, error), "");
    EXPECT_EQ(error, GetParam().error);
    // Opening without a partition number must give the same message as listing.
    EXPECT_EQ(walked(path), std::string("error: ") + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(, EmulatorHeaderDamage, testing::ValuesIn(header_damages),
                         case_name<header_damage>);

// --- floppies: FDI and D88 -----------------------------------------------

TEST_F(DiskLayout, FdiFloppyReadBehindItsHeader)
{
    const std::string& floppy = pc98_floppy(dir);
    ASSERT_FALSE(floppy.empty());
    std::string path = dir.file("floppy.fdi");
    write_bytes(path, anex86_header(pc98_floppy_geometry, 0x90) + floppy);
    std::string error;
    // The dash stands where a partition's number would, since the floppy has no partition table.
    EXPECT_EQ(volume_lines(path, error), "- 4096 FAT12 1261568 FLOPPY98\n");
    EXPECT_EQ(error, "");
    EXPECT_EQ(walked(path), floppy_tree);
    EXPECT_EQ(walked(path, 0, 4096), floppy_tree);
    // For an FDI an offset counts from the start of the file, so the volume is at 4096 and offset
    // 0 falls in the header.
    EXPECT_EQ(walked(path, 0, 0),
              "error: offset 0 lies in the FDI header, whose 4096 bytes come before the disk");
    EXPECT_EQ(walked(path, 1), "error: no partition table");
}

// The bare floppy and the D88 made of it, its sectors shuffled in each
// track: the disk read through the track table is the bare floppy, byte
// for byte.
TEST_F(DiskLayout, D88FloppyReadThroughItsTrackTable)
{
    const std::string& floppy = pc98_floppy(dir);
    ASSERT_FALSE(floppy.empty());
    std::string path = dir.file("floppy.d88");
    write_bytes(path, d88_image(floppy, pc98_floppy_geometry, shuffled_sectors));
    image_file image;
    disk_image disk;
    std::string error;
    // Fatal on failure, because the checks that follow read through `disk`.
    ASSERT_TRUE(open_image(path.c_str(), image, error) && open_disk(image, disk, error)) << error;
    // Compares the text; EXPECT_EQ would compare the two pointers.
    EXPECT_STREQ(disk.format, "D88");
    EXPECT_EQ(disk.size, floppy.size());
    EXPECT_EQ(disk.geometry.sector_bytes, 1024u);
    EXPECT_EQ(disk.geometry.cylinders, 77u);
    std::string bytes(floppy.size(), '\0');
    // Read in pieces that start and end inside sectors.
    for (std::size_t at = 0; at < bytes.size(); at += 3000) {
        // 3000 is no multiple of 1024: the first piece ends 952 bytes into the third sector, where
        // the second takes over. The last piece is the 1568 bytes that remain.
        std::size_t length = std::min<std::size_t>(3000, bytes.size() - at);
        ASSERT_TRUE(read_disk(disk, at, &bytes[at], length, error)) << error;
    }
    // Compared inside EXPECT_TRUE, so a failure doesn't print two images of more than a megabyte.
    EXPECT_TRUE(bytes == floppy);
    EXPECT_EQ(volume_lines(path, error), "- 0 FAT12 1261568 FLOPPY98\n");
    EXPECT_EQ(walked(path), floppy_tree);
    // Unlike the FDI, a D88 takes offsets on the disk that its track table puts together, so the
    // volume is at 0 and not behind the header.
    EXPECT_EQ(walked(path, 0, 0), floppy_tree);
}

struct d88_damage {
    const char* name;
    void (*damage)(std::string& image);
    const char* error;   // "{size}": the image's size
};

void PrintTo(const d88_damage& table_case, std::ostream* out)
{
    *out << table_case.name;
}

// Where the header of sector `index` (in stored order) of `track` lies:
// the tracks are stored in order, each of 8 sectors of 1,024 bytes.
constexpr std::size_t d88_sector(std::size_t track, std::size_t index)
{
    // 0x2B0 (688) bytes of disk header come first, then 16 bytes of header and 1024 of data for
    // each sector. Sector 1 of track 3 is the 26th stored: 688 + 25 * 1040 = 26688.
    return 0x2B0 + (track * 8 + index) * (16 + 1024);
}

// The disk's size lies at 0x1C and the track table at 0x20, four bytes a track, a zero meaning no
// track. In a sector's header byte 2 is its number, byte 3 its size code (128 << code bytes, so 3
// is 1024) and bytes 14 and 15 its size. A missing track is refused in the table only if another
// follows; without the last one, 153 * 8192 = 1253376 bytes are left, and it is the volume that
// doesn't fit.
const d88_damage d88_damages[] = {
    {"a_track_missing", [](std::string& d) { put_le32(d, 0x20 + 4 * 5, 0); },
     "the D88 track table has no track 5, and track 6 follows"},
    // Track 3 holds its sectors as 4, 7, ...
    {"a_sector_twice", [](std::string& d) { d[d88_sector(3, 1) + 2] = 4; },
     "the D88 track 3 holds sector 4 twice"},
    {"a_sector_past_the_tracks", [](std::string& d) { d[d88_sector(3, 1) + 2] = 9; },
     "the D88 track 3 holds a sector 9, outside its sectors 1 to 8"},
    // Track 2 starts with its sector 3.
    {"a_size_code_unlike_the_size", [](std::string& d) { d[d88_sector(2, 0) + 3] = 2; },
     "the D88 track 2's sector 3 holds 1024 bytes, its size code 2 says otherwise"},
    {"a_sector_smaller_than_the_first",
     [](std::string& d) {
         // Code 2 and 512 bytes agree with each other, so the sector is refused only for differing
         // from the track's first.
         d[d88_sector(2, 1) + 3] = 2;
         put_le16(d, d88_sector(2, 1) + 14, 512);
     },
     "the D88 track 2's sector 6 holds 512 bytes, its first sector 1024"},
    {"the_disk_size_past_the_file",
     [](std::string& d) { put_le32(d, 0x1C, static_cast<std::uint32_t>(d.size() + 1)); },
     "the D88 header's disk size of {size+1} bytes is not from 688 to the file's {size}"},
    {"a_track_inside_the_header", [](std::string& d) { put_le32(d, 0x20 + 4 * 7, 100); },
     "the D88 track 7 at byte 100 lies outside the disk's bytes 688 to {size}"},
    {"a_sector_past_the_disk",
     [](std::string& d) { put_le32(d, 0x1C, static_cast<std::uint32_t>(d.size() - 1)); },
     "the D88 track 153's sector 7 runs past the disk's end"},
    // The volume needs the track.
    {"the_last_track_missing", [](std::string& d) { put_le32(d, 0x20 + 4 * 153, 0); },
     "the volume's 1261568 bytes, from its boot sector, run past the end (1253376 bytes from "
     "offset 0)"},
};

class D88Damage : public DiskLayout, public testing::WithParamInterface<d88_damage> {};

TEST_P(D88Damage, RefusedWithWhatIsWrong)
{
    const std::string& floppy = pc98_floppy(dir);
    ASSERT_FALSE(floppy.empty());
    std::string image = d88_image(floppy, pc98_floppy_geometry, shuffled_sectors);
    // Measured before the damage, for the figures in the message.
    std::string size = std::to_string(image.size());
    std::string expected = GetParam().error;
    // The closing brace keeps "{size}" from matching inside "{size+1}", so the order of the two
    // doesn't matter. The loop ends because the digits put in never hold a brace.
    for (auto [figure, value] : std::map<std::string, std::string>{
             {"{size}", size}, {"{size+1}", std::to_string(image.size() + 1)}})
        for (std::size_t at; (at = expected.find(figure)) != std::string::npos;)
            expected.replace(at, figure.size(), value);
    GetParam().damage(image);
    std::string path = dir.file("damaged.d88");
    write_bytes(path, image);
    EXPECT_EQ(walked(path), "error: " + expected);
}

INSTANTIATE_TEST_SUITE_P(, D88Damage, testing::ValuesIn(d88_damages), case_name<d88_damage>);

// --- sector sizes --------------------------------------------------------

// A FAT12 volume of 720 sectors of 256 bytes, which mkfs.fat does not
// make: the boot sector, two FATs of 5 sectors, a root of 64 entries, and
// A.TXT in cluster 2.
std::string volume_of_256_byte_sectors()
{
    // Every replace below swaps in as many bytes as it takes out; one of another length would
    // shift all that follows.
    std::string volume(720 * 256, '\0');
    volume.replace(0, 11, "\xEB\x3C\x90MSDOS5.0");
    put_le16(volume, 11, 256);
    volume[13] = 1;              // sectors a cluster
    put_le16(volume, 14, 1);     // reserved
    volume[16] = 2;              // FATs
    put_le16(volume, 17, 64);    // root entries
    put_le16(volume, 19, 720);
    volume[21] = '\xF0';
    put_le16(volume, 22, 5);     // sectors a FAT
    put_le16(volume, 24, 9);
    put_le16(volume, 26, 2);
    // Says that the label and the type name below are present. The root directory has no label
    // entry, so "TINY" can only come from here.
    volume[38] = 0x29;
    volume.replace(43, 11, "TINY       ");
    volume.replace(54, 8, "FAT12   ");
    // The signature stays at byte 510 whatever the sector size. Here that is inside the first FAT,
    // in the entries of clusters 169 and 170, which A.TXT's chain never reaches.
    volume[510] = '\x55';
    volume[511] = '\xAA';
    // One reserved sector puts the first FAT at sector 1, and its 5 sectors put the second at
    // sector 6. The first byte repeats the boot sector's media byte, 0xF0.
    for (std::size_t fat : {256u, 256u * 6}) {
        volume.replace(fat, 3, "\xF0\xFF\xFF");
        volume.replace(fat + 3, 2, "\xFF\x0F");   // cluster 2: the chain's end
    }
    // The root follows the reserved sector and both FATs: 1 + 2 * 5 = 11.
    std::size_t root = 256 * 11, entry = root;
    volume.replace(entry, 11, stored_name("A.TXT"));
    volume[entry + 11] = 0x20;
    // 07:08:10, the seconds stored halved as 5; the next field holds the date, its years counted
    // from 1980.
    put_le16(volume, entry + 22, 7 << 11 | 8 << 5 | 5);
    put_le16(volume, entry + 24, (2024 - 1980) << 9 | 5 << 5 | 6);
    put_le16(volume, entry + 26, 2);
    put_le32(volume, entry + 28, 5);
    // The root's 64 entries of 32 bytes fill 8 sectors, so the data, and with it cluster 2, starts
    // at sector 11 + 8 = 19.
    volume.replace(256 * 19, 5, "tiny\n");
    return volume;
}

TEST_F(DiskLayout, SectorsOf256To4096Bytes)
{
    std::string path = dir.file("tiny.img");
    write_bytes(path, volume_of_256_byte_sectors());
    std::string error;
    EXPECT_EQ(volume_lines(path, error), "- 0 FAT12 184320 TINY\n");
    EXPECT_EQ(walked(path), "\\A.TXT 20 5 20240506070810\n");
    for (unsigned bytes : {1024, 2048, 4096}) {
        SCOPED_TRACE(bytes);
        path = dir.file("sectors" + std::to_string(bytes) + ".img");
        // With one sector a cluster, 32 MiB gives at most 32768, 16384 and 8192 clusters for the
        // three sizes, all within FAT16's range.
        ASSERT_TRUE(make_fat_volume(path, fat_bits::fat16, 32768,
                                    "-S " + std::to_string(bytes) + " -s 1 -n BIG") &&
                    fat_make_folder({path}, "SUB") && fat_write({path}, "SUB/IN.TXT", "in\n"));
        EXPECT_EQ(volume_lines(path, error), "- 0 FAT16 33554432 BIG\n");
        EXPECT_EQ(walked(path), "\\SUB\\ 10 0 stamp\n\\SUB\\IN.TXT 20 3 20240506070810\n");
    }
}

}
