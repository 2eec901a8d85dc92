// The ybx stage files: the game's own stages built from the image, and a module's stored stage
// files turned into the files that the game plays.
#include "morvi/module/ybx.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "morvi/module/bps.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/text_bytes.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testkit::text_bytes;

// A bare 64 KB image. Byte 0 is an end byte, so every list that a zero pointer names is empty.
struct YbxImage {
    // Exactly 0x10000 bytes, the only image size original_stage_file accepts.
    Bytes bytes = [] {
        Bytes b(0x10000, 0);
        b[0] = 0xff;
        return b;
    }();
    // Writes the values to consecutive addresses, starting at address.
    void set(std::size_t address, std::initializer_list<std::uint8_t> values) {
        for (const auto v : values) bytes[address++] = v;
    }
    // Low byte first: 0x618e is stored as 0x8e, 0x61.
    void set_word(std::size_t address, std::uint16_t value) {
        set(address,
            {static_cast<std::uint8_t>(value & 0xff), static_cast<std::uint8_t>(value >> 8)});
    }
    // Stage n's map list pointer is the word at 0x5ffe + 2n, so stage 1's is at $6000; object
    // lists use 0x3d1e + 2n the same way.
    void map_list(std::uint8_t n, std::uint16_t at) { set_word(0x5ffe + 2 * std::size_t{n}, at); }
    void object_list(std::uint8_t n, std::uint16_t at) {
        set_word(0x3d1e + 2 * std::size_t{n}, at);
    }
};

DiskFile disk_file(std::string_view name, Bytes data) {
    return {text_bytes(name), std::move(data)};
}

// Prefixes the load address 0x82, 0x61, that is $6182, which apply_stage_files strips from a
// stored program.
Bytes program(Bytes body) {
    body.insert(body.begin(), {0x82, 0x61});
    return body;
}

// A stage file is built in this order. First come five bytes from tables at $604D, $6074, $609B,
// $60C2 and $1529, indexed by n, then four bytes from $60E6 + 4n. Next is a word of $618E plus the
// map list's length, then the map list through its end byte, a 0 byte, and the object list through
// its end byte. Map records are five bytes and object records three, so here the map ends at
// offset 10 and the objects at offset 3.
TEST(OriginalStageFile, RepeatsTheStageTablesAndItsLists) {
    struct Case {
        std::uint8_t n;
        bool objects;
    };
    // Stages 2 and 33 read their object lists, while 34 and 39 get a lone $FF in their place.
    for (const auto c : {Case{2, true}, Case{33, true}, Case{34, false}, Case{39, false}}) {
        SCOPED_TRACE(int{c.n});
        YbxImage image;
        image.set(0x604d + c.n, {0x11});
        image.set(0x6074 + c.n, {0x12});
        image.set(0x609b + c.n, {0x13});
        image.set(0x60c2 + c.n, {0x14});
        image.set(0x1529 + c.n, {0x15});
        image.set(0x60e6 + 4 * std::size_t{c.n}, {0x21, 0x22, 0x23, 0x24});
        // Two map records, one with $FF inside it: only a record's first byte ends the list.
        image.map_list(c.n, 0x7000);
        image.set(0x7000, {1, 0xff, 2, 3, 4, 5, 6, 7, 8, 9, 0xff, 0xee, 0xee});
        // Objects; stages from 34 on point at a list without an end, which is never read.
        image.object_list(c.n, c.objects ? 0x7100 : 0x0001);
        image.set(0x7100, {0x0a, 0xff, 0x0b, 0xff, 0xee});

        Bytes expected{0x11, 0x12, 0x13, 0x14, 0x15, 0x21, 0x22, 0x23, 0x24};
        expected.insert(expected.end(), {0x8e + 11, 0x61});  // $618E + 11 record bytes
        expected.insert(expected.end(), {1, 0xff, 2, 3, 4, 5, 6, 7, 8, 9, 0xff});
        // The 0 byte between the two lists.
        expected.push_back(0);
        if (c.objects) {
            expected.insert(expected.end(), {0x0a, 0xff, 0x0b, 0xff});
        } else {
            expected.push_back(0xff);
        }
        const auto file = ybx::original_stage_file(image.bytes, c.n);
        ASSERT_TRUE(file.has_value()) << file.error();
        EXPECT_EQ(*file, expected);
    }
}

// Ends are looked for only on the record grid and within a limit. Map ends at 8190 = 5 × 1638 are
// found, but 8195 = 5 × 1639 is too far; object ends at 8190 = 3 × 2730 are found, but 8193 = 3 ×
// 2731 is not. A record that would pass $FFFF is its own error, while one ending exactly at $FFFF
// is accepted.
TEST(OriginalStageFile, ListEndsAreSearchedWithinTheirLimits) {
    struct Case {
        const char* what;
        bool map;  // the map list, else the object list
        std::uint16_t start;
        std::optional<std::size_t> end_at;  // offset of the end byte from the start
        std::string error;                  // empty: accepted
    };
    const Case cases[] = {
        {"map end at 8190", true, 0x2000, 8190, ""},
        {"map end at 8195", true, 0x2000, 8195, "stage data without end"},
        {"map end off the record grid", true, 0x2000, 8191, "stage data without end"},
        {"map from $FFFC", true, 0xfffc, std::nullopt, "stage data runs off the image"},
        {"map end at $FFFF", true, 0xfffa, 5, ""},
        {"objects end at 8190", false, 0x2000, 8190, ""},
        {"objects end at 8193", false, 0x2000, 8193, "stage data without end"},
        {"objects from $FFFE", false, 0xfffe, std::nullopt, "stage data runs off the image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        YbxImage image;
        if (c.map) {
            image.map_list(5, c.start);
        } else {
            image.object_list(5, c.start);
        }
        if (c.end_at) image.bytes[c.start + *c.end_at] = 0xff;
        const auto file = ybx::original_stage_file(image.bytes, 5);
        if (c.error.empty()) {
            ASSERT_TRUE(file.has_value()) << file.error();
            // The size is 12 bytes of header, word and 0 byte, plus the tested list through its
            // end, plus one end byte for the other list, which its zero pointer finds at byte 0.
            // Worked: a map end at 8190 gives 12 + 8191 + 1 = 8204.
            const std::size_t list = *c.end_at + 1;
            const std::size_t map_length = c.map ? list : 1;
            EXPECT_EQ(file->size(), 12 + map_length + (c.map ? 1 : list));
        } else {
            ASSERT_FALSE(file.has_value());
            EXPECT_EQ(file.error(), c.error);
        }
    }
}

// The image must be 0x10000 bytes and n in 1 to 39; both functions give the same text for a bad
// size.
TEST(OriginalStageFile, OnlyA64KImageAndStages1To39) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{0xffff}, std::size_t{0x10001}}) {
        SCOPED_TRACE(size);
        const Bytes image(size, 0xff);
        EXPECT_EQ(ybx::original_stage_file(image, 1).error(), "original_stage_file: bad arguments");
        EXPECT_EQ(ybx::original_stage_files(image).error(), "original_stage_file: bad arguments");
    }
    const YbxImage image;
    for (const int n : {0, 40, 255}) {
        EXPECT_EQ(ybx::original_stage_file(image.bytes, static_cast<std::uint8_t>(n)).error(),
                  "original_stage_file: bad arguments");
    }
}

// original_stage_files joins stages 1 to 39 in order, with nothing between them.
TEST(OriginalStageFiles, JoinTheTestGamesStagesInOrder) {
    const testkit::TestGame game;
    const auto image = game.image();
    const auto all = ybx::original_stage_files(image);
    ASSERT_TRUE(all.has_value()) << all.error();
    Bytes joined;
    for (std::uint8_t n = 1; n <= 39; ++n) {
        const auto file = ybx::original_stage_file(image, n);
        ASSERT_TRUE(file.has_value()) << file.error();
        joined.insert(joined.end(), file->begin(), file->end());
    }
    EXPECT_EQ(*all, joined);

    // Stage 1 holds the test game's palette and map records.
    const auto first = *ybx::original_stage_file(image, 1);
    // Stage 1 takes palette index 0, and its first four bytes are sky, colour1, colour2 and dark.
    const auto palette = game.stage_palette(0);
    EXPECT_EQ((Bytes(first.begin(), first.begin() + 4)),
              (Bytes{palette.sky, palette.colour1, palette.colour2, palette.dark}));
    // Each map record is five bytes, block, col, row, hrep and vrep, and the end byte added below
    // counts in the $618E-based word checked at the end.
    Bytes records;
    for (const auto& r : game.map_records(1)) {
        records.insert(records.end(), {r.block, r.col, r.row, r.hrep, r.vrep});
    }
    records.push_back(0xff);
    ASSERT_GE(first.size(), 11 + records.size() + 1);
    EXPECT_TRUE(std::equal(records.begin(), records.end(), first.begin() + 11));
    EXPECT_EQ(first[11 + records.size()], 0);
    EXPECT_EQ(morvi::word(first[9], first[10]), 0x618e + records.size());
}

// Stage 7's map starts at $FFFC with a non-end first byte, so its five-byte record would pass
// $FFFF. The error comes back for the whole set, with no partial result.
TEST(OriginalStageFiles, TheFirstFailureEndsThem) {
    YbxImage image;
    image.map_list(7, 0xfffc);
    image.bytes[0xfffc] = 0x01;
    EXPECT_EQ(ybx::original_stage_files(image.bytes).error(), "stage data runs off the image");
}

// Every stage file of a bare image is 14 bytes: header, one end byte of map records, the 0
// byte and one end byte of objects.
Bytes bare_base() { return *ybx::original_stage_files(YbxImage().bytes); }

// A stored file either starts with the load address 0x82, 0x61, with the rest as the stage file,
// or starts with the four-byte BPS magic and is a patch. Three bytes of the magic are not enough
// and fall to the load-address text; a patch's own fault comes back with "stage file patch: "
// before the reader's text.
TEST(ApplyStageFiles, StoredFormsAndTheirFaults) {
    const std::string load_text =
        "a stage file must start with its load address $6182 or be a BPS patch";
    struct Case {
        const char* what;
        Bytes stored;
        Bytes stage_file;
        std::string error;
    };
    const Case cases[] = {
        {"load address alone", {0x82, 0x61}, {}, ""},
        {"program", {0x82, 0x61, 1, 2, 3}, {1, 2, 3}, ""},
        {"empty", {}, {}, load_text},
        {"one byte", {0x82}, {}, load_text},
        {"other load address", {0x01, 0x08, 1}, {}, load_text},
        {"three bytes of a magic", text_bytes("BPS"), {}, load_text},
        {"magic of a patch, damaged",
         text_bytes("BPS1xx"),
         {},
         "stage file patch: BPS: not a BPS patch"},
    };
    const YbxImage image;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DiskFile files[] = {disk_file("A", c.stored)};
        const auto result = ybx::apply_stage_files(files, image.bytes);
        if (c.error.empty()) {
            ASSERT_TRUE(result.has_value()) << result.error();
            ASSERT_EQ(result->size(), 1u);
            EXPECT_EQ((*result)[0].data, c.stage_file);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

// Patches apply to all 39 bare stage files joined, 39 × 14 = 546 bytes, not to a single stage.
// Names pass through byte for byte, including 0x00 and bytes above 0x7f, and files keep their
// order.
TEST(ApplyStageFiles, PatchesAreMadeAgainstTheGamesStageFiles) {
    const YbxImage image;
    const auto base = bare_base();
    Bytes target(base.begin(), base.begin() + 14);
    target.insert(target.end(), {9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    const Bytes name_bytes{0xc1, 0x00, 0xa0, 0x41, 0x42};
    const std::vector<DiskFile> files{
        {name_bytes, bps::create(base, target)},
        {text_bytes("A"), program({5, 6})},
    };
    const auto result = ybx::apply_stage_files(files, image.bytes);
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(result->size(), 2u);
    EXPECT_EQ((*result)[0].name, name_bytes);
    EXPECT_EQ((*result)[0].data, target);
    EXPECT_EQ((*result)[1].name, text_bytes("A"));
    EXPECT_EQ((*result)[1].data, (Bytes{5, 6}));

    // A patch made against other stage data is refused with the patch reader's text.
    YbxImage other;
    // Changing one table byte of stage 3 changes the joined source, so the patch's source checksum
    // no longer matches.
    other.set(0x604d + 3, {0x44});
    const DiskFile foreign[] = {
        {text_bytes("B"), bps::create(*ybx::original_stage_files(other.bytes), target)}};
    EXPECT_EQ(ybx::apply_stage_files(foreign, image.bytes).error(),
              "stage file patch: BPS: the patch was made for different original data (source "
              "checksum mismatch)");
}

// max_stage_file is 0x10000 - 0x6182 = 40574 bytes; a patch target one byte larger is refused by
// the patch reader.
TEST(ApplyStageFiles, APatchFillsAtMostTheMemoryAboveTheLoadAddress) {
    const YbxImage image;
    const auto base = bare_base();
    for (const std::size_t size : {std::size_t{40574}, std::size_t{40575}}) {
        SCOPED_TRACE(size);
        const DiskFile files[] = {{text_bytes("A"), bps::create(base, Bytes(size, 0x5a))}};
        const auto result = ybx::apply_stage_files(files, image.bytes);
        if (size == ybx::max_stage_file) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ((*result)[0].data.size(), size);
        } else {
            EXPECT_EQ(result.error(), "stage file patch: BPS: target too large");
        }
    }
}

// A program is not held to max_stage_file, since each of these is 65536 bytes after its load
// address. Eight of them, 524288 bytes of stage data, are accepted; a ninth of one more byte makes
// the set too large.
TEST(ApplyStageFiles, TheStageFilesOfAModuleHaveASizeLimit) {
    const YbxImage image;
    std::vector<DiskFile> files;
    for (int i = 0; i < 8; ++i) {
        files.push_back(
            disk_file(std::string(1, static_cast<char>('A' + i)), program(Bytes(65536))));
    }
    const auto exact = ybx::apply_stage_files(files, image.bytes);
    ASSERT_TRUE(exact.has_value()) << exact.error();
    EXPECT_EQ(exact->size(), 8u);
    files.push_back(disk_file("I", program({0})));
    EXPECT_EQ(ybx::apply_stage_files(files, image.bytes).error(),
              "the stage files of the module are too large");
}

// An empty set still checks the image, failing with original_stage_file's text for a 0xffff-byte
// image.
TEST(ApplyStageFiles, NoFilesGiveNoneButABadImageStillFails) {
    const YbxImage image;
    const auto none = ybx::apply_stage_files({}, image.bytes);
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_TRUE(none->empty());
    const Bytes short_image(0xffff, 0xff);
    EXPECT_EQ(ybx::apply_stage_files({}, short_image).error(),
              "original_stage_file: bad arguments");
}

}  // namespace
