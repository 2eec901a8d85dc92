// D64 images and the CBM DOS directory and file chains, on disks written by the test kit.
#include "morvi/extract/d64.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "morvi/base/bytes.hpp"
#include "morvi/extract/g64.hpp"
#include "morvi/testkit/disk_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testkit::ChainFault;
using testkit::DiskFile;
using testkit::DiskOptions;

// Byte i is i*7, plus one for every 251 bytes already passed, plus seed, put through wrap8. For
// example, i = 251 with seed 1 gives 1757 + 1 + 1 = 1759 before wrapping. Different seeds give
// different files the same size different bytes.
Bytes pattern(std::size_t n, int seed) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = morvi::wrap8(static_cast<int>(i * 7 + i / 251) + seed);
    }
    return out;
}

// Options by assignment: designated initializers that leave fields out warn here.
DiskOptions tracks(int n) {
    // Every other field keeps its default, so the image differs from a default disk only in its
    // track count.
    DiskOptions o;
    o.tracks = n;
    return o;
}

// The tests set this to point the directory chain back into itself or at a track and sector that
// the disk does not have.
DiskOptions directory_link(testkit::TrackSector link) {
    DiskOptions o;
    o.directory_link = link;
    return o;
}

// The fault is placed on file index 0, the first file written. The target stays {} for Loop,
// BadLength and NoStart, and the tests give one only with LinkTo.
DiskOptions file_fault(ChainFault fault, testkit::TrackSector target = {}) {
    DiskOptions o;
    o.file_faults.push_back({0, fault, target});
    return o;
}

// A failed parse is recorded without stopping the test, and an empty SectorMap comes back, so the
// checks that follow fail on their own terms.
SectorMap d64_map(const std::vector<DiskFile>& files, const DiskOptions& disk = {}) {
    auto map = d64::read_d64(testkit::write_d64(files, disk));
    EXPECT_TRUE(map.has_value()) << map.error();
    return map.has_value() ? *map : SectorMap{};
}

// size is the image length in bytes; sectors is how many 256-byte sectors that length holds, with
// or without one error byte per sector.
struct SizeCase {
    int tracks;
    bool error_bytes;
    std::size_t size;
    std::size_t sectors;
};
// Each pair differs by one byte per sector. For example, 683 * 256 = 174848 and 174848 + 683 =
// 175531, and 802 * 256 = 205312 and 205312 + 802 = 206114.
constexpr SizeCase size_cases[] = {
    {35, false, 174848, 683}, {35, true, 175531, 683},  {40, false, 196608, 768},
    {40, true, 197376, 768},  {42, false, 205312, 802}, {42, true, 206114, 802},
};

// A 40000-byte file fills well over a hundred sectors, so the directory and chain are spread
// across the disk for each of the six layouts.
TEST(D64, ReadsEverySectorOfTheSixSizes) {
    const std::vector<DiskFile> files{{"1", 0x82, pattern(40000, 1)}};
    for (const auto& c : size_cases) {
        SCOPED_TRACE(testing::Message() << c.size);
        const auto image =
            testkit::write_d64(files, tracks(c.tracks), testkit::D64Options{c.error_bytes});
        ASSERT_EQ(image.size(), c.size);
        const auto map = d64::read_d64(image);
        ASSERT_TRUE(map.has_value()) << map.error();
        EXPECT_EQ(map->size(), c.sectors);
        // Sectors lie one after another: the last one is the last 256 bytes before the
        // error bytes.
        const auto last = map->rbegin();
        // The last key of the map should be the highest track of the layout at sector 16.
        EXPECT_EQ(last->first, (SectorKey{static_cast<std::uint8_t>(c.tracks), 16}));
        // For 35 tracks, the last sector starts at 682 * 256 = 174592 and ends at 174847, just
        // before any error bytes, which start at 174848.
        EXPECT_TRUE(std::equal(last->second.begin(), last->second.end(),
                               image.begin() + static_cast<std::ptrdiff_t>(c.sectors - 1) * 256));
        // The error bytes change nothing.
        const auto plain = d64::read_d64(testkit::write_d64(files, tracks(c.tracks)));
        // The same files written without error bytes must give an equal map, so the trailing bytes
        // are not read as sector data.
        EXPECT_EQ(*map, *plain);
        EXPECT_EQ(d64::read_file_by_name(*map, "1").value(), files[0].bytes);
    }
}

// 174847 and 174849 lie one byte either side of the 35-track size, 175530 is one short of it with
// error bytes, and 206115 is one past the largest size. Any near miss is refused, and the message
// carries the length.
TEST(D64, RefusesOtherSizes) {
    for (const std::size_t size :
         std::array<std::size_t, 6>{0, 256, 174847, 174849, 175530, 206115}) {
        SCOPED_TRACE(size);
        const auto map = d64::read_d64(Bytes(size, 0));
        ASSERT_FALSE(map.has_value());
        EXPECT_EQ(map.error(), "not a D64 image (unexpected size " + std::to_string(size) + ")");
    }
}

// Eleven entries are more than one CBM DOS directory sector holds (eight), so the listing must
// follow the directory link. File 3 is sequential, and sizes run 0, 300, ..., 3000.
TEST(Directory, ListsEntriesInDirectoryOrderAcrossSectors) {
    std::vector<DiskFile> files;
    for (int i = 0; i < 11; ++i) {
        files.push_back({"FILE" + std::to_string(i),
                         i == 3 ? std::uint8_t{0x81} : std::uint8_t{0x82},
                         pattern(static_cast<std::size_t>(i) * 300, i)});
    }
    const auto map = d64_map(files);
    const auto entries = d64::read_directory(map);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    ASSERT_EQ(entries->size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& e = (*entries)[i];
        EXPECT_EQ(e.name, files[i].name);
        EXPECT_EQ(e.file_type, files[i].type);
        // Blocks are the sector count, at 254 data bytes per sector and never fewer than one. For
        // example, 300 bytes gives (300 + 253) / 254 = 2, and the empty file 0 still counts one
        // block.
        EXPECT_EQ(e.blocks, std::max<std::size_t>(1, (files[i].bytes.size() + 253) / 254));
        EXPECT_EQ(d64::read_file(map, e).value(), files[i].bytes);
    }
    // The first file starts where the writer put it: track 1, sector 0.
    EXPECT_EQ((*entries)[0].track, 1);
    EXPECT_EQ((*entries)[0].sector, 0);
}

TEST(Directory, NamesKeepTheirBytesAsCharacters) {
    const std::vector<DiskFile> files{
        {"ABCDEFGHIJKLMNOP", 0x82, {1}},  // 16 bytes, no $A0
        {"\xa0X", 0x82, {2}},             // $A0 first: empty name
        {"\xc1TG", 0x82, {3}},            // shifted letter: U+00C1
        {"a\x01?", 0x82, {4}},            // low codes stay as they are
    };
    const auto map = d64_map(files);
    const auto entries = d64::read_directory(map);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 4u);
    EXPECT_EQ((*entries)[0].name, "ABCDEFGHIJKLMNOP");
    // A leading $A0 ends the name at once, so the name is empty rather than "X".
    EXPECT_EQ((*entries)[1].name, "");
    EXPECT_EQ((*entries)[2].name, "\u00c1TG");
    EXPECT_EQ((*entries)[3].name, "a\x01?");
    // Lookup goes by the decoded name, so shifted $C1 is found as U+00C1. The raw byte string and
    // the plain "ATG" are both refused below.
    EXPECT_EQ(d64::read_file_by_name(map, "\u00c1TG").value(), Bytes{3});
    EXPECT_EQ(d64::read_file_by_name(map, "").value(), Bytes{2});
    EXPECT_EQ(d64::read_file_by_name(map, "ATG").error(),
              "file \"ATG\" not found in the directory");
    EXPECT_EQ(d64::read_file_by_name(map, "\xc1TG").error(),
              "file \"\xc1TG\" not found in the directory");
}

// With 3 files only one directory sector exists, so its link is the one replaced. With 12 files
// there are two, and the replaced link sends 18/4 back to 18/1. Tracks 36 and 40 lie past a
// 35-track map.
TEST(Directory, ChainThatLoopsOrLeavesTheMapFails) {
    struct Case {
        std::size_t files;
        testkit::TrackSector link;
        std::string error;
    };
    const Case cases[] = {
        {3, {18, 1}, "directory chain loops"},   // 18/1 links to itself
        {12, {18, 1}, "directory chain loops"},  // 18/1 -> 18/4 -> 18/1
        {3, {36, 0}, "directory sector 36/0 unreadable"},
        {12, {40, 3}, "directory sector 40/3 unreadable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<DiskFile> files;
        for (std::size_t i = 0; i < c.files; ++i) files.push_back({std::to_string(i), 0x82, {7}});
        const auto map = d64_map(files, directory_link(c.link));
        const auto entries = d64::read_directory(map);
        ASSERT_FALSE(entries.has_value());
        EXPECT_EQ(entries.error(), c.error);
        // Even a file listed before the break is not read by name.
        EXPECT_EQ(d64::read_file_by_name(map, "0").error(), c.error);
    }
}

// Expected sectors follow (size + 253) / 254 with a floor of one. For example, 771 bytes gives
// 1024 / 254 = 4, and 5000 bytes gives 5253 / 254 = 20.
TEST(Files, LastSectorLengthByte) {
    struct Case {
        std::size_t size;
        int sectors;
    };
    // 0 bytes: length byte 1; 254 bytes: 255; 3 x 254 + 9: three full sectors and a last
    // sector whose length byte is 10.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{253, 1}, Case{254, 1}, Case{255, 2},
                         Case{3 * 254 + 9, 4}, Case{5000, 20}}) {
        SCOPED_TRACE(c.size);
        const std::vector<DiskFile> files{{"F", 0x82, pattern(c.size, 3)}};
        const auto map = d64_map(files);
        const auto entries = d64::read_directory(map);
        ASSERT_TRUE(entries.has_value());
        EXPECT_EQ((*entries)[0].blocks, c.sectors);
        const auto bytes = d64::read_file(map, (*entries)[0]);
        ASSERT_TRUE(bytes.has_value()) << bytes.error();
        EXPECT_EQ(*bytes, files[0].bytes);
    }
}

// Each fault is tried on a one-sector file (100 bytes) and a four-sector file (1000 bytes), so it
// is hit both on the first sector and partway along the chain.
TEST(Files, BrokenChainsFailWithTheFileName) {
    struct Case {
        ChainFault fault;
        testkit::TrackSector target;
        std::string error;
    };
    const Case cases[] = {
        {ChainFault::Loop, {}, "file \"GAME\": sector chain loops"},
        {ChainFault::BadLength, {}, "file \"GAME\": bad length byte in last sector"},
        {ChainFault::LinkTo, {36, 2}, "file \"GAME\": sector 36/2 unreadable"},
        {ChainFault::LinkTo, {1, 30}, "file \"GAME\": sector 1/30 unreadable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        for (const std::size_t size : std::array<std::size_t, 2>{100, 1000}) {
            SCOPED_TRACE(size);
            const auto map =
                d64_map({{"GAME", 0x82, pattern(size, 5)}}, file_fault(c.fault, c.target));
            const auto bytes = d64::read_file_by_name(map, "GAME");
            ASSERT_FALSE(bytes.has_value());
            EXPECT_EQ(bytes.error(), c.error);
        }
    }
}

// A start track of 0 reads as an empty file rather than an error, although 600 bytes were written
// to the disk.
TEST(Files, EntryWithFirstTrackZeroIsEmpty) {
    const auto map = d64_map({{"E", 0x82, pattern(600, 1)}}, file_fault(ChainFault::NoStart));
    const auto entries = d64::read_directory(map);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ((*entries)[0].track, 0);
    EXPECT_EQ(d64::read_file(map, (*entries)[0]).value(), Bytes{});
}

// Types 0x82, 0x02 and 0xc2 share the low bits 2 and all count as programs. 0x81 does not.
TEST(Files, ByNameTakesTheFirstProgramOfThatName) {
    const std::vector<DiskFile> files{
        {"SEQ", 0x81, {1}},  // sequential: never a program
        {"TWICE", 0x82, {2}},  {"TWICE", 0x82, {3}},
        {"OPEN", 0x02, {4}},    // an unclosed program still counts
        {"LOCKED", 0xc2, {5}},  // flag bits do not change the kind
    };
    const auto map = d64_map(files);
    // Of two entries with the same name, the one listed first wins.
    EXPECT_EQ(d64::read_file_by_name(map, "TWICE").value(), Bytes{2});
    EXPECT_EQ(d64::read_file_by_name(map, "OPEN").value(), Bytes{4});
    EXPECT_EQ(d64::read_file_by_name(map, "LOCKED").value(), Bytes{5});
    EXPECT_EQ(d64::read_file_by_name(map, "SEQ").error(),
              "file \"SEQ\" not found in the directory");
    // Names must match in full: a prefix of "TWICE" is not found.
    EXPECT_EQ(d64::read_file_by_name(map, "TWIC").error(),
              "file \"TWIC\" not found in the directory");

    const DiskImage image{DiskKind::D64, map};
    // programs() keeps directory order and both duplicates. Reading the second TWICE entry gives
    // its own bytes, {3}, which lookup by name can never reach.
    const auto programs = image.programs();
    ASSERT_TRUE(programs.has_value());
    std::vector<std::string> names;
    for (const auto& e : *programs) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"TWICE", "TWICE", "OPEN", "LOCKED"}));
    EXPECT_EQ(image.read_file((*programs)[1]).value(), Bytes{3});
    // The sequential file is still listed and readable by its entry.
    const auto all = d64::read_directory(map);
    EXPECT_EQ(image.read_file((*all)[0]).value(), Bytes{1});
}

TEST(DiskImage, ProgramsPassesTheDirectoryErrorOn) {
    const auto map = d64_map({{"A", 0x82, {1}}}, directory_link({18, 1}));
    // The image is labelled G64 over a D64-written map, and the directory error still comes
    // through word for word.
    const DiskImage image{DiskKind::G64, map};
    EXPECT_EQ(image.programs().error(), "directory chain loops");
}

// The same two files are written once as D64 and once as G64. Through the Disk interface, both
// must list and read alike.
TEST(Disk, BothKindsGiveTheSameDirectoryAndFiles) {
    const std::vector<DiskFile> files{{"1", 0x82, pattern(9000, 1)}, {"2", 0x82, pattern(700, 2)}};
    std::vector<std::unique_ptr<Disk>> disks;
    disks.push_back(std::make_unique<D64Disk>(d64_map(files)));
    disks.push_back(std::make_unique<G64Disk>(g64::read_g64(testkit::write_g64(files)).value()));
    for (const auto& disk : disks) {
        const auto entries = disk->directory();
        ASSERT_TRUE(entries.has_value());
        ASSERT_EQ(entries->size(), 2u);
        EXPECT_EQ(disk->read_file((*entries)[0]).value(), files[0].bytes);
        EXPECT_EQ(disk->read_file_by_name("2").value(), files[1].bytes);
        EXPECT_EQ(disk->read_file_by_name("3").error(), "file \"3\" not found in the directory");
    }
    // The two directories must match entry for entry, including track, sector and block fields.
    EXPECT_EQ(disks[0]->directory().value(), disks[1]->directory().value());
}

}  // namespace
