// Deriving the data files and checking a data folder against the manifest.
#include "morvi/extract/derive.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/testkit/digests.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "morvi/testkit/title_picture.hpp"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A title program that "unpacks" by storing $AB at $2000 and $CD at $4710, then reaches $080E.
Bytes marker_title_program() {
    // The first two bytes are the load address $0801, low byte first. A byte at address A sits at
    // file offset 2 + (A - $0801), so the 15 zero bytes cover $0801-$080F and the code starts at
    // offset 17, $0810.
    Bytes file{0x01, 0x08};
    file.resize(2 + 0x0f, 0x00);                 // $0801-$080F
    for (int b : {0xa9, 0xab, 0x8d, 0x00, 0x20,  // LDA #$AB; STA $2000
                  0xa9, 0xcd, 0x8d, 0x10, 0x47,  // LDA #$CD; STA $4710
                  0x4c, 0x0e, 0x08}) {           // JMP $080E
        file.push_back(static_cast<std::uint8_t>(b));
    }
    return file;
}

std::vector<std::string> names_of(const std::vector<derive::DerivedFile>& files) {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.name);
    return names;
}

// This fails through morvi::check instead of a gtest assertion, because gtest's ASSERT macros only
// work in functions that return void, and this one returns a reference.
const derive::DerivedFile& file_named(const std::vector<derive::DerivedFile>& files,
                                      std::string_view name) {
    const auto it = std::find_if(files.begin(), files.end(),
                                 [&](const derive::DerivedFile& f) { return f.name == name; });
    morvi::check(it != files.end(), "derived file present");
    return *it;
}

// The ASSERT here only leaves this helper. The calling test keeps running but is marked failed.
void write(const fs::path& path, const Bytes& bytes) {
    ASSERT_TRUE(fileio::write_atomic(path, bytes));
}

}  // namespace

// The manifest is sorted by name, and manifest_entry returns the row itself, not a copy. Each
// digest is 64 characters, and atg.prg is the only optional row.
TEST(Manifest, RowsAreSortedAndFoundByName) {
    EXPECT_TRUE(std::is_sorted(
        derive::manifest.begin(), derive::manifest.end(),
        [](const ManifestEntry& a, const ManifestEntry& b) { return a.name < b.name; }));
    for (const auto& row : derive::manifest) {
        EXPECT_EQ(&derive::manifest_entry(row.name), &row);
        EXPECT_EQ(row.sha256.size(), 64u);
        EXPECT_EQ(row.optional, row.name == "atg.prg");
    }
    EXPECT_EQ(derive::manifest_entry("title_koala.bin").size, 10001u);
}

// The exception text is the condition that failed, "name is in the manifest", not the name that
// was asked for.
TEST(Manifest, UnknownNameIsAnInternalError) {
    try {
        derive::manifest_entry("ingame.prg");
        FAIL() << "no internal error";
    } catch (const morvi::InternalError& e) {
        EXPECT_EQ(std::string(e.what()), "name is in the manifest");
    }
}

// The image must be exactly 65536 bytes. The message gives both the length found and the length
// expected.
TEST(DeriveFiles, RefusesAnImageOfAnotherSize) {
    const Bytes image(65535, 0x00);
    const auto files = derive::derive_files(image, marker_title_program(), std::nullopt);
    ASSERT_FALSE(files);
    EXPECT_EQ(files.error(), "ingame.bin has 65535 bytes, expected 65536");
}

// Stage s takes palette bytes 4s..4s+3 from $604E+s, $6075+s, $609C+s and $60C3+s. The first three
// keep only the low nibble, so $F7 becomes $07 and $A5 becomes $05, while the fourth is kept
// whole. Stages run 0 to 32.
TEST(DeriveFiles, TablesComeFromTheirImageAddresses) {
    Bytes image(65536, 0x00);
    image[0x604e] = 0xf7;       // stage 0 sky: high nibble dropped
    image[0x6075 + 32] = 0x3c;  // stage 32 colour 1
    image[0x609c + 1] = 0xa5;   // stage 1 colour 2
    image[0x60c3] = 0xf7;       // stage 0 dark flag: kept whole
    image[0x60c3 + 33] = 0x99;  // past the last stage: not read
    image[0x9c20] = 0x11;
    image[0x9c20 + 255] = 0x12;
    image[0xab00] = 0x21;
    image[0xab00 + 255] = 0x22;
    image[0xac00] = 0x31;
    image[0xbfff] = 0x32;
    const auto title = marker_title_program();
    const auto files = derive::derive_files(image, title, std::nullopt);
    ASSERT_TRUE(files) << files.error();

    const auto& palettes = file_named(*files, "stage_palettes.bin").bytes;
    // 33 stages times 4 bytes gives 132.
    ASSERT_EQ(palettes.size(), 132u);
    EXPECT_EQ(palettes[0], 0x07);
    EXPECT_EQ(palettes[3], 0xf7);
    EXPECT_EQ(palettes[4 * 1 + 2], 0x05);
    EXPECT_EQ(palettes[4 * 32 + 1], 0x0c);
    EXPECT_EQ(std::count(palettes.begin(), palettes.end(), 0x99), 0);

    const auto& collision = file_named(*files, "collision_table.bin").bytes;
    ASSERT_EQ(collision.size(), 256u);
    EXPECT_EQ(collision.front(), 0x11);
    EXPECT_EQ(collision.back(), 0x12);
    const auto& colours = file_named(*files, "colortable.bin").bytes;
    ASSERT_EQ(colours.size(), 256u);
    EXPECT_EQ(colours.front(), 0x21);
    EXPECT_EQ(colours.back(), 0x22);
    // The map runs from $AC00 through $BFFF, which is $1400 = 5120 bytes.
    const auto& map = file_named(*files, "stage1_map.bin").bytes;
    ASSERT_EQ(map.size(), 5120u);
    EXPECT_EQ(map.front(), 0x31);
    EXPECT_EQ(map.back(), 0x32);

    // The picture comes out of the title program's run, the program file is kept as given.
    const auto& picture = file_named(*files, "title_koala.bin").bytes;
    // The two stores land at $2000 and $4710. $4710 - $2000 = 10000, so the 10001-byte picture has
    // the first marker at its front and the second at its back.
    ASSERT_EQ(picture.size(), 10001u);
    EXPECT_EQ(picture.front(), 0xab);
    EXPECT_EQ(picture.back(), 0xcd);
    EXPECT_EQ(file_named(*files, "f_2.prg").bytes, title);
    EXPECT_EQ(file_named(*files, "ingame.bin").bytes, image);
}

// Sorting by name alone already puts "atg.prg" ahead of "collision_table.bin". The optional file's
// bytes come through unchanged.
TEST(DeriveFiles, ListIsSortedByNameWithTheOptionalFileFirst) {
    const Bytes image(65536, 0x00);
    const auto title = marker_title_program();
    const std::vector<std::string> seven{
        "collision_table.bin", "colortable.bin",     "f_2.prg",        "ingame.bin",
        "stage1_map.bin",      "stage_palettes.bin", "title_koala.bin"};
    auto files = derive::derive_files(image, title, std::nullopt);
    ASSERT_TRUE(files) << files.error();
    EXPECT_EQ(names_of(*files), seven);

    const Bytes atg(122, 0x5a);
    files = derive::derive_files(image, title, atg);
    ASSERT_TRUE(files) << files.error();
    auto eight = seven;
    eight.insert(eight.begin(), "atg.prg");
    EXPECT_EQ(names_of(*files), eight);
    EXPECT_EQ(files->front().bytes, atg);
}

TEST(DeriveFiles, TitleProgramErrorsPassThrough) {
    const Bytes image(65536, 0x00);
    Bytes title = marker_title_program();
    // This overwrites the first LDA opcode, so the run stops with the emulator's error, wrapped in
    // the derive message.
    title[2 + 0x0f] = 0x02;  // $0810: a jam opcode
    auto files = derive::derive_files(image, title, std::nullopt);
    ASSERT_FALSE(files);
    EXPECT_EQ(files.error(), "unpacking the title program failed: bad opcode 02");

    // This changes the high byte of the load address, so the program is refused by its format
    // before it is run.
    title[1] = 0x09;  // loads at $0901
    files = derive::derive_files(image, title, std::nullopt);
    ASSERT_FALSE(files);
    EXPECT_EQ(files.error(), "title program (disk file 2) has an unexpected format");
}

// An empty folder and one that does not exist give the same list: one "missing" line per required
// row, in manifest order. The optional file is reported separately.
TEST(VerifyFolder, EmptyFolderMissesEveryRequiredFile) {
    testkit::TempDir dir;
    std::vector<std::string> expected;
    for (const auto& row : derive::manifest) {
        if (!row.optional) expected.push_back(fmt::format("missing {}", row.name));
    }
    EXPECT_EQ(derive::verify_folder(dir.path()), expected);
    EXPECT_EQ(derive::verify_folder(dir / "no such folder"), expected);
    EXPECT_EQ(derive::missing_optional_files(dir.path()), std::vector<std::string>{"atg.prg"});
}

// Required and optional problems mix in manifest order. A present but wrong atg.prg is a problem,
// while a directory where a file should be counts as missing.
TEST(VerifyFolder, WrongSizesAndUnreadableEntries) {
    testkit::TempDir dir;
    write(dir / "atg.prg", Bytes(121, 0x00));          // present but wrong: a problem
    write(dir / "colortable.bin", Bytes(256, 0x00));   // right size, wrong digest
    fs::create_directory(dir / "ingame.bin");          // cannot be read as a file
    write(dir / "stage1_map.bin", Bytes(5121, 0x00));  // one byte too many
    // A huge sparse file: never read, since its size already differs.
    {
        const auto huge = dir / "title_koala.bin";
        write(huge, Bytes{});
        // 1 << 34 bytes is 16 GiB, but the file is sparse. Its size differs from 10001, so it is
        // reported as wrong content without being read.
        fs::resize_file(huge, std::uintmax_t{1} << 34);
    }
    const std::vector<std::string> expected{
        "atg.prg has the wrong content",
        "missing collision_table.bin",
        "colortable.bin has the wrong content",
        "missing f_2.prg",
        "missing ingame.bin",
        "stage1_map.bin has the wrong content",
        "missing stage_palettes.bin",
        "title_koala.bin has the wrong content",
    };
    EXPECT_EQ(derive::verify_folder(dir.path()), expected);
    EXPECT_EQ(derive::missing_optional_files(dir.path()), std::vector<std::string>{"atg.prg"});
}

TEST(DeriveTestGame, TitlePictureComesOutOfTheUnpacker) {
    const testkit::TestGame game;
    const auto title = testkit::TestGame::title_program();
    const auto files = derive::derive_files(game.image(), title, std::nullopt);
    ASSERT_TRUE(files) << files.error();
    // The program holds the picture only packed: the derived file is the unpacker's output.
    const auto picture = testkit::expected_title_koala();
    // The first 64 bytes of the picture never appear in the program, so the picture cannot be a
    // plain copy out of the file.
    EXPECT_EQ(std::search(title.begin(), title.end(), picture.begin(), picture.begin() + 64),
              title.end());
    EXPECT_EQ(file_named(*files, "title_koala.bin").bytes, picture);
}

// SetUp derives the full set with atg.prg and writes every file into the temporary folder. It
// skips when the built-in digests are not the test game's, since the comparisons would fail
// regardless.
class DeriveTestGameFolder : public testing::Test {
protected:
    void SetUp() override {
        if (!testkit::shipped_digests) {
            GTEST_SKIP() << "built with another digests file than the test game's";
        }
        const testkit::TestGame game;
        const auto atg = testkit::TestGame::atg();
        auto derived = derive::derive_files(game.image(), testkit::TestGame::title_program(),
                                            std::span<const std::uint8_t>(atg));
        ASSERT_TRUE(derived) << derived.error();
        files = std::move(*derived);
        for (const auto& f : files) write(dir / f.name, f.bytes);
    }

    testkit::TempDir dir;
    std::vector<derive::DerivedFile> files;
};

TEST_F(DeriveTestGameFolder, DerivedFilesAreTheManifestsFiles) {
    // The derived list matches the manifest index by index, so order, names, sizes and digests
    // must all agree.
    ASSERT_EQ(files.size(), derive::manifest.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& row = derive::manifest[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(files[i].name, row.name);
        EXPECT_EQ(files[i].bytes.size(), row.size);
        EXPECT_EQ(sha256_hex(files[i].bytes), row.sha256);
    }
    EXPECT_TRUE(derive::verify_folder(dir.path()).empty());
    EXPECT_TRUE(derive::missing_optional_files(dir.path()).empty());
}

TEST_F(DeriveTestGameFolder, OneChangedByteInAnyFileIsWrongContent) {
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        auto changed = f.bytes;
        // Flipping the low bit of the middle byte keeps the size the same, so only the digest can
        // catch it. The original bytes are written back before the next file.
        changed[changed.size() / 2] ^= 0x01;
        write(dir / f.name, changed);
        EXPECT_EQ(derive::verify_folder(dir.path()),
                  std::vector<std::string>{fmt::format("{} has the wrong content", f.name)});
        write(dir / f.name, f.bytes);
    }
    EXPECT_TRUE(derive::verify_folder(dir.path()).empty());
}

TEST_F(DeriveTestGameFolder, OptionalFileMayBeAbsentButNotWrong) {
    fs::remove(dir / "atg.prg");
    EXPECT_TRUE(derive::verify_folder(dir.path()).empty());
    EXPECT_EQ(derive::missing_optional_files(dir.path()), std::vector<std::string>{"atg.prg"});

    // One byte short of the derived atg.prg is reported as wrong content. missing_optional_files
    // still lists it, as it does for any atg.prg that is absent or does not match.
    write(dir / "atg.prg", Bytes(files.front().bytes.begin(), files.front().bytes.end() - 1));
    EXPECT_EQ(derive::verify_folder(dir.path()),
              std::vector<std::string>{"atg.prg has the wrong content"});
    EXPECT_EQ(derive::missing_optional_files(dir.path()), std::vector<std::string>{"atg.prg"});
}

// The wrong colortable.bin is reported before the missing ingame.bin, because problems follow
// manifest order regardless of their kind.
TEST_F(DeriveTestGameFolder, ProblemsComeInManifestOrder) {
    fs::remove(dir / "ingame.bin");
    auto colours = file_named(files, "colortable.bin").bytes;
    colours[0] ^= 0xff;
    write(dir / "colortable.bin", colours);
    const std::vector<std::string> expected{"colortable.bin has the wrong content",
                                            "missing ingame.bin"};
    EXPECT_EQ(derive::verify_folder(dir.path()), expected);
}
