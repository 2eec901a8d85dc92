// The disk files of engine hacks: the three collectors on disks written by cc1541, and on disks
// built sector by sector where a real disk cannot reach the limits.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "make_hacks.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/module/make.hpp"
#include "morvi/module/ybx.hpp"
#include "morvi/testkit/allocation_count.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/text_bytes.hpp"
#include "runner_disks.hpp"

// Disk files in failure messages: the name as text, the data's size.
void PrintTo(const DiskFile& file, std::ostream* out) {
    *out << '"' << std::string(file.name.begin(), file.name.end()) << "\" (" << file.data.size()
         << " bytes)";
}

namespace {

using make_test::original;
using runner_test::Bytes;
using runner_test::prg;
using runner_test::tool_d64;
using testkit::text_bytes;

// Pseudo-random bytes from a Mersenne Twister of the given seed, keeping the low 8 bits of each
// draw; the same seed gives the same bytes on every run, so file contents and sizes in the
// expectations stay fixed.
Bytes noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// A disk built sector by sector: the directory from 18/1 on as long as it needs to be, files
// on the tracks after it, as many as the sector keys reach.
struct FakeFile {
    Bytes name;  // stored as given, padded with $A0
    Bytes data;
};

// Writes sectors straight into the image's map, with no size or geometry checks, so a test can
// hold more files and directory sectors than a cc1541 disk allows. Each file is a chain whose
// first two bytes link to the next sector and whose other 254 bytes hold data. For example, a
// 300-byte file takes two sectors: 254 bytes, then 46 bytes with byte 1 set to 47.
DiskImage fake_disk(const std::vector<FakeFile>& files) {
    DiskImage disk;
    // Data starts at 19/0, which keeps track 18 for the directory alone.
    SectorKey next_data{19, 0};
    // Hands out data sectors in order. The track only advances when the sector number wraps back
    // to zero, so each track offers 256 sectors.
    const auto take = [&] {
        const SectorKey at = next_data;
        if (++next_data.sector == 0) ++next_data.track;
        return at;
    };
    // Eight 32-byte entries fit in a sector, so 9 files need 2 directory sectors.
    const std::size_t dir_sectors = (files.size() + 7) / 8;
    // Even with no files, 18/1 exists and is zeroed, so a reader finds an empty directory rather
    // than a missing sector.
    for (std::size_t s = 0; s < std::max<std::size_t>(dir_sectors, 1); ++s) {
        SectorData& sector = disk.map[{18, static_cast<std::uint8_t>(1 + s)}];
        sector.fill(0);
        // Each directory sector but the last links to 18/(2+s). The last keeps track 0, which ends
        // the chain.
        if (s + 1 < dir_sectors) {
            sector[0] = 18;
            sector[1] = static_cast<std::uint8_t>(2 + s);
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Entry i sits in sector 1 + i/8 at offset (i%8)*32; for example, entry 9 is in 18/2 at
        // offset 32.
        SectorData& dir = disk.map[{18, static_cast<std::uint8_t>(1 + i / 8)}];
        auto* entry = dir.data() + (i % 8) * 32;
        // The type byte that the D64 format uses for a closed PRG file.
        entry[2] = 0x82;
        // The 16-byte name field is padded with $A0 first, so a shorter name leaves padding after
        // it.
        std::fill(entry + 5, entry + 21, 0xa0);
        std::copy(files[i].name.begin(), files[i].name.end(), entry + 5);
        const SectorKey first = take();
        entry[3] = first.track;
        entry[4] = first.sector;
        SectorKey at = first;
        std::size_t pos = 0;
        for (;;) {
            SectorData& sector = disk.map[at];
            sector.fill(0);
            // The last sector gets whatever is left over. An empty file ends at once, with n = 0
            // and byte 1 = 1.
            const std::size_t n = std::min<std::size_t>(254, files[i].data.size() - pos);
            std::copy_n(files[i].data.begin() + static_cast<long>(pos), n, sector.begin() + 2);
            pos += n;
            if (pos == files[i].data.size()) {
                // The last sector keeps track 0 in byte 0 and stores the index of its last used
                // byte, n + 1, in byte 1.
                sector[1] = static_cast<std::uint8_t>(n + 1);
                break;
            }
            // A next sector is taken only while data remains, so each chain uses consecutive
            // sectors and no sector is left empty.
            const SectorKey following = take();
            sector[0] = following.track;
            sector[1] = following.sector;
            at = following;
        }
    }
    return disk;
}

// `count` files of `size` bytes each, loading at `load`, named F000, F001...
std::vector<FakeFile> numbered_files(std::size_t count, std::size_t size, morvi::Addr load) {
    // Each size counts prg's two-byte load address, so `size` must be at least 2. The index is the
    // seed, so every file differs; file 7 is "F007".
    std::vector<FakeFile> files;
    for (std::size_t i = 0; i < count; ++i) {
        auto data = prg(load, noise(size - 2, static_cast<std::uint32_t>(i)));
        files.push_back({text_bytes(fmt::format("F{:03}", i)), std::move(data)});
    }
    return files;
}

// --- The plain construction-set collector ---

TEST(EngineBDiskFiles, TakesStageMonsterAndSpriteFilesByLoadAddressSortedByName) {
    // Only these three load addresses are taken. The $0801 loader, the $83F1 file and the SEQ file
    // are dropped, even though the SEQ file loads at $83F0. The result is sorted by name, so "ST"
    // comes before "STAGE", and names come back in capitals as stored.
    const Bytes sprites = prg(0xfb80, {9});
    const Bytes stage = prg(0x83f0, {1, 2});
    const Bytes monster = prg(0x7505, {3});
    const auto disk = tool_d64({{"sprites", sprites},
                                {"loader", prg(0x0801, {0})},
                                {"stage", stage},
                                {"other", prg(0x83f1, {0})},
                                {"monster", monster},
                                {"st", prg(0x83f0, {7})},
                                {"notes", prg(0x83f0, {0}), "SEQ"}});
    const auto files = make::engine_b_disk_files(disk);
    ASSERT_TRUE(files) << files.error();
    EXPECT_EQ(*files, (std::vector<DiskFile>{{text_bytes("MONSTER"), monster},
                                             {text_bytes("SPRITES"), sprites},
                                             {text_bytes("ST"), prg(0x83f0, {7})},
                                             {text_bytes("STAGE"), stage}}));
}

// fake_disk keeps both "A" entries. The collector keeps the one that comes first in the directory
// (the $83F0 file), drops the later one, and then sorts A before B.
TEST(EngineBDiskFiles, OfTwoEntriesWithTheSameNameTheFirstIsKept) {
    const Bytes first = prg(0x83f0, {1});
    const auto files = make::engine_b_disk_files(fake_disk({{text_bytes("B"), prg(0x7505, {3})},
                                                            {text_bytes("A"), first},
                                                            {text_bytes("A"), prg(0x7505, {2})}}));
    ASSERT_TRUE(files) << files.error();
    EXPECT_EQ(*files, (std::vector<DiskFile>{{text_bytes("A"), first},
                                             {text_bytes("B"), prg(0x7505, {3})}}));
}

// 32,766 data bytes plus the 2-byte load address make 32,768, which passes; one byte more is
// refused.
TEST(EngineBDiskFiles, FileSizeLimitCountsTheLoadAddress) {
    for (const std::size_t size : {32768u, 32769u}) {
        SCOPED_TRACE(size);
        const auto disk = tool_d64({{"big", prg(0x83f0, noise(size - 2, 1))}});
        const auto files = make::engine_b_disk_files(disk);
        if (size == 32768) {
            ASSERT_TRUE(files) << files.error();
            EXPECT_EQ(files->at(0).data.size(), size);
        } else {
            ASSERT_FALSE(files);
            EXPECT_EQ(files.error(), "disk file \"BIG\" is larger than 32768 bytes");
        }
    }
}

// The empty name and the oversized file each fail on their own. Swapping them shows that entries
// are checked in directory order, not by kind of fault.
TEST(EngineBDiskFiles, FirstFaultyEntryInDirectoryOrderNamesTheMessage) {
    std::vector<FakeFile> files{
        {{}, prg(0x7505, {1})},
        {text_bytes("B"), prg(0x83f0, noise(40000, 1))},
    };
    auto failed = make::engine_b_disk_files(fake_disk(files));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "disk file name \"\" cannot be stored");
    std::swap(files[0], files[1]);
    failed = make::engine_b_disk_files(fake_disk(files));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "disk file \"B\" is larger than 32768 bytes");
}

TEST(EngineBDiskFiles, CountAndTotalLimits) {
    struct Case {
        std::size_t count;
        std::size_t size;
        std::string error;  // empty: taken
    };
    // 256 files of 2,048 bytes sit exactly at both limits (524,288 bytes). 257 files of only a
    // load address fail on count. The third case fails on total alone, and each message reports
    // both the count and the total.
    const Case cases[] = {
        {256, 2048, ""},
        {257, 2, "the disk has too many stage files (257 files, 514 bytes)"},
        {255, 2056, "the disk has too many stage files (256 files, 524289 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto files = numbered_files(c.count, c.size, 0x83f0);
        // 255 files of 2056 bytes and one of 9 make 524,289 bytes.
        if (c.count == 255) files.push_back({text_bytes("LAST"), prg(0x7505, Bytes(7))});
        const auto taken = make::engine_b_disk_files(fake_disk(files));
        if (c.error.empty()) {
            ASSERT_TRUE(taken) << taken.error();
            // In the accepted case, the file count and byte total are checked against the two
            // limits.
            std::size_t total = 0;
            for (const auto& f : *taken) total += f.data.size();
            EXPECT_EQ(taken->size(), 256u);
            EXPECT_EQ(total, 524288u);
        } else {
            ASSERT_FALSE(taken);
            EXPECT_EQ(taken.error(), c.error);
        }
    }
}

// Past the limits only the count and the total go on: a crafted directory of thousands of long
// stage files is refused without holding them all.
TEST(EngineBDiskFiles, ThousandsOfStageFilesAreCountedNotHeld) {
    // 1000 entries of the one 32,512-byte chain that loads at $83F0.
    const auto image = runner_test::crowded_d64(1000, 128, 0x83f0);
    // The image is built first so that it does not count toward the memory measured below.
    ASSERT_FALSE(image.empty());
    // Peak allocation is measured relative to what was live before the call. Holding 1,000 ×
    // 32,512 bytes would far exceed the 8 MB bound.
    testkit::reset_peak_bytes();
    const auto held_before = testkit::live_bytes();
    const auto taken = make::engine_b_disk_files(image);
    const auto held = testkit::peak_bytes() - held_before;
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "the disk has too many stage files (1000 files, 32512000 bytes)");
    EXPECT_LT(held, 8u << 20) << "the files' 32 MB";
}

TEST(EngineBDiskFiles, ReaderMessagesPassThrough) {
    // 100 bytes is no disk size, so the disk reader's own message comes back unchanged.
    const auto failed = make::engine_b_disk_files(Bytes(100));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "not a D64 image (unexpected size 100)");
}

// --- The ruvo collector ---

// A 64 KB image with the layout values of a ruvo engine: stage files "ST?1" and "ST?2" with the
// letter at the third byte, letter = stage + $40.
Bytes ruvo_image(std::uint8_t first_loaded, std::uint8_t loaded_end) {
    // Only the layout bytes and the two names are set; the rest of the 64 KB stays zero.
    Bytes image(0x10000, 0);
    image[0x3132] = first_loaded;
    image[0x312e] = loaded_end;
    image[0x313f] = 0x40;
    image[0x3141] = 0x02;  // the letter's address, $5002
    image[0x3142] = 0x50;
    // Writes a name's address (low and high byte), its length, and its text at that address.
    const auto name = [&](morvi::Addr low, morvi::Addr high, morvi::Addr length, morvi::Addr at,
                          std::string_view text) {
        image[low] = morvi::lo(at);
        image[high] = morvi::hi(at);
        image[length] = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), image.begin() + at);
    };
    // The name sits at $5000 with its third byte at $5002, the letter's address, so "?" becomes
    // the stage's letter: stage 1 gives "STA1".
    name(0x3179, 0x317b, 0x3177, 0x5000, "ST?1");
    name(0x31cf, 0x31d1, 0x31cd, 0x5010, "MAP");  // does not cover the letter: one name for all
    return image;
}

// The wanted files keep their varied load addresses. STD1 (stage 4) lies outside the range and is
// dropped. The end value is exclusive, so (1, 3) wants stages 1 and 2.
TEST(RuvoDiskFiles, TakesTheWantedNamesWhateverTheirLoadAddress) {
    const Bytes a = prg(0x1234, {1});
    const Bytes b = prg(0x0801, {2, 3});
    const Bytes map = prg(0xc000, {4});
    const auto disk = tool_d64({{"stb1", b},
                                {"sta1", a},
                                {"std1", prg(0x83f0, {5})},
                                {"map", map},
                                {"stc1", Bytes{0x00}}});
    // Stages 1 and 2: STA1, STB1 and MAP.
    const auto files = make::ruvo_disk_files(disk, ruvo_image(1, 3));
    ASSERT_TRUE(files) << files.error();
    EXPECT_EQ(*files,
              (std::vector<DiskFile>{
                  {text_bytes("MAP"), map}, {text_bytes("STA1"), a}, {text_bytes("STB1"), b}}));

    // Stage 3 wants STC1, which has a single byte.
    const auto short_file = make::ruvo_disk_files(disk, ruvo_image(1, 4));
    ASSERT_FALSE(short_file);
    EXPECT_EQ(short_file.error(), "disk file \"STC1\" cannot be stored");
}

TEST(RuvoDiskFiles, ALayoutWantingNoStageGivesNoFiles) {
    const auto disk = tool_d64({{"sta1", prg(0x1234, {1})}});
    // An empty range (3 to 3) and a start past the end (200 to 4) both give an empty list, not an
    // error, even though STA1 is on the disk.
    for (const auto& [first, end] : {std::pair{3, 3}, std::pair{200, 4}}) {
        SCOPED_TRACE(first);
        const auto files = make::ruvo_disk_files(
            disk, ruvo_image(static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(end)));
        ASSERT_TRUE(files) << files.error();
        EXPECT_TRUE(files->empty());
    }
}

// --- The ybx collector ---

const Bytes& base_stage_data() {
    // Computed once per process. On failure the EXPECT records it and an empty base is returned,
    // so a later bps::apply fails instead of the test stopping.
    static const Bytes base = [] {
        auto files = ybx::original_stage_files(original());
        EXPECT_TRUE(files) << files.error();
        return files ? *files : Bytes{};
    }();
    return base;
}

// Stage files are found by ybx_stage_load and sorted by name; the boot program at $0801 is
// dropped. A stage that differs from the original is stored as a BPS patch against the original
// stage data. That patch rebuilds the changed bytes without the load address. A new stage is kept
// as the program itself.
TEST(YbxDiskFiles, NewStagesAreStoredAsProgramsAndChangedOnesAsPatches) {
    const auto stage_1 = ybx::original_stage_file(original(), 1);
    ASSERT_TRUE(stage_1) << stage_1.error();
    Bytes changed = *stage_1;
    changed[0] ^= 0xff;
    const Bytes fresh = prg(make::ybx_stage_load, noise(300, 7));
    const auto disk = tool_d64(
        {{"s2", fresh}, {"s1", prg(make::ybx_stage_load, changed)}, {"boot", prg(0x0801, {0})}});
    const auto files = make::ybx_disk_files(disk, original());
    ASSERT_TRUE(files) << files.error();
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ(files->at(0).name, text_bytes("S1"));
    EXPECT_EQ(files->at(1), (DiskFile{text_bytes("S2"), fresh}));
    const auto& patch = files->at(0).data;
    EXPECT_EQ(Bytes(patch.begin(), patch.begin() + 4), text_bytes("BPS1"));
    const auto back = bps::apply(base_stage_data(), patch, bps::module_target_cap);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, changed);
}

TEST(YbxDiskFiles, Refusals) {
    struct Case {
        const char* what;
        std::vector<FakeFile> files;
        std::string error;
    };
    const Case cases[] = {
        {"no stage file",
         {{text_bytes("BOOT"), prg(0x0801, {1})}},
         "the disk has 0 stage files (0 bytes), expected 1..256"},
        {"an empty name",
         {{{}, prg(make::ybx_stage_load, {1})}},
         "disk file name \"\" cannot be stored"},
        {"a stored form above 32768 bytes",
         {{text_bytes("S\x01"), prg(make::ybx_stage_load, noise(32767, 3))}},
         "disk file \"S\\u{1}\" is larger than 32768 bytes"},
        {"257 stage files", numbered_files(257, 3, make::ybx_stage_load),
         "the disk has 257 stage files (771 bytes), expected 1..256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto files = make::ybx_disk_files(fake_disk(c.files), original());
        ASSERT_FALSE(files);
        EXPECT_EQ(files.error(), c.error);
    }
}

TEST(YbxDiskFiles, BaseStageMessagePrecedesTheDisk) {
    // Both inputs are invalid. The message is not the disk reader's, which shows the base stage
    // data is taken from the original before the disk is read.
    const auto files = make::ybx_disk_files(Bytes(5), Bytes(10));
    ASSERT_FALSE(files);
    EXPECT_NE(files.error(), "not a D64 image (unexpected size 5)");
}

}  // namespace
