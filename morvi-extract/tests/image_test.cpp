// Identification and extraction of the game from whole disk images of the test game.
#include "morvi/extract/image.hpp"

#include <gtest/gtest.h>

#include <string>

#include "morvi/base/sha256.hpp"
#include "morvi/extract/builtin_digests.hpp"
#include "morvi/testkit/digests.hpp"
#include "morvi/testkit/game.hpp"

namespace {

// Tests use this to check which kind of failure is held in the error's reason variant, apart from
// its text.
template <class T>
bool holds(const ImportError& e) {
    return std::holds_alternative<T>(e.reason);
}

class GameDiskTest : public testing::Test {
protected:
    void SetUp() override {
        // The expected label and digests below hold only for the shipped digests, so without them
        // every test of this fixture is skipped.
        if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    }
    // Each test gets its own game; OneChangedByteIsAModifiedCopy changes a copy of it, not this
    // one.
    testkit::TestGame game;
};

TEST_F(GameDiskTest, BothDiskKindsExtractTheVerifiedGame) {
    // The same game written as D64 and as G64 must give the same image, title program, ATG data
    // and label.
    for (const auto& [kind, disk] :
         {std::pair{"d64", testkit::game_d64(game)}, std::pair{"g64", testkit::game_g64(game)}}) {
        SCOPED_TRACE(kind);
        const auto extracted = image::extract_game(disk);
        ASSERT_TRUE(extracted) << extracted.error();
        EXPECT_EQ(extracted->image.bytes, game.image());
        const auto title = testkit::TestGame::title_program();
        EXPECT_TRUE(std::ranges::equal(extracted->title_program, title));
        ASSERT_TRUE(extracted->atg.has_value());
        EXPECT_EQ(*extracted->atg, testkit::TestGame::atg());
        EXPECT_EQ(extracted->known.label, "Dreamhop (original disk)");
        // classify_disk_image gives 0 for the verified game, 1 for a modified copy and 2 when
        // there are no game files or no disk image.
        EXPECT_EQ(image::classify_disk_image(disk), 0);
    }
}

TEST_F(GameDiskTest, DiskWithoutAtgExtractsWithoutIt) {
    auto files = testkit::game_disk_files(game);
    // This drops the last disk file; the check below shows that extraction still succeeds, just
    // without ATG data.
    files.pop_back();
    const auto extracted =
        image::extract_game(testkit::write_d64(files, testkit::game_disk_options()));
    ASSERT_TRUE(extracted) << extracted.error();
    EXPECT_FALSE(extracted->atg.has_value());
}

TEST_F(GameDiskTest, OneChangedByteIsAModifiedCopy) {
    auto changed = game;
    // Flipping the low bit of one byte in the game changes file 1's SHA-256, so the disk opens as
    // Modified; file 2's digest is still computed from the unchanged title program.
    changed.set_byte(0x5000, static_cast<std::uint8_t>(game.byte(0x5000) ^ 1));
    const auto disk = testkit::game_d64(changed);
    const auto opened = image::open_game_disk(disk);
    ASSERT_FALSE(opened);
    ASSERT_TRUE(holds<Modified>(opened.error()));
    const auto found1 = sha256_hex(changed.ingame_program());
    const auto found2 = sha256_hex(testkit::TestGame::title_program());
    EXPECT_EQ(opened.error().text(),
              "modified or cracked version: the game files differ from the original (file 1 "
              "SHA-256 " +
                  found1 + ", file 2 SHA-256 " + found2 + "; expected " +
                  std::string(digests::file1) + " and " + std::string(digests::file2) + ")");
    EXPECT_EQ(image::classify_disk_image(disk), 1);
    // extract_game passes on open_game_disk's error text unchanged.
    EXPECT_EQ(image::extract_game(disk).error(), opened.error().text());
}

TEST(OpenGameDisk, MissingOrNonProgramGameFilesAreNoGameFiles) {
    const std::vector<std::uint8_t> prg{0x20, 0x08, 0xea};
    const std::vector<testkit::DiskFile> only_one{{"1", 0x82, prg}};
    // File "2" has type $81, not $82; the expected text shows this is reported the same as a
    // missing file.
    const std::vector<testkit::DiskFile> two_is_seq{{"1", 0x82, prg}, {"2", 0x81, prg}};
    for (const auto& files : {only_one, two_is_seq}) {
        const auto disk = testkit::write_d64(files);
        const auto opened = image::open_game_disk(disk);
        ASSERT_FALSE(opened);
        EXPECT_TRUE(holds<NoGameFiles>(opened.error()));
        EXPECT_EQ(opened.error().text(),
                  "this disk does not hold the game files (file \"1\" or \"2\" is missing in the "
                  "directory)");
        EXPECT_EQ(image::classify_disk_image(disk), 2);
    }
}

TEST(OpenGameDisk, UnreadableSectorOfFileTwo) {
    // File "1" takes sector 1/0; with the interleave of 10, file "2" starts at 1/10.
    const std::vector<testkit::DiskFile> files{{"1", 0x82, {0x20, 0x08, 0xea}},
                                               {"2", 0x82, std::vector<std::uint8_t>(300, 0x01)}};
    testkit::G64Options broken;
    // A data checksum fault on 1/10 breaks file "2"'s chain, so the disk is reported as
    // Unreadable, and the text carries the chain's own message.
    broken.sector_faults.push_back({1, 10, testkit::SectorFault::DataChecksum});
    const auto opened = image::open_game_disk(testkit::write_g64(files, {}, broken));
    ASSERT_FALSE(opened);
    EXPECT_TRUE(holds<Unreadable>(opened.error()));
    EXPECT_EQ(opened.error().text(),
              "the game files cannot be read from this disk (file \"2\": sector 1/10 unreadable)");
}

TEST(OpenGameDisk, TextFileIsNotADiskImage) {
    const std::string text = "hello, this is not a disk\n";
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const auto opened = image::open_game_disk(bytes);
    ASSERT_FALSE(opened);
    EXPECT_TRUE(holds<NotADiskImage>(opened.error()));
    EXPECT_EQ(opened.error().text(),
              "not a G64 or D64 disk image (not a D64 image (unexpected size 26))");
    EXPECT_EQ(image::classify_disk_image(bytes), 2);
}

TEST(ProgramToImage, LoadAddressAndSizeLimits) {
    // Two load-address bytes ($0820) plus 63456 data bytes: $0820 + 63456 = $10000, so the last
    // byte lands on $FFFF.
    std::vector<std::uint8_t> fits(63458, 0x77);
    fits[0] = 0x20;
    fits[1] = 0x08;
    const auto image = image::program_to_image(fits);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bytes.size(), 65536u);
    // Bytes below the load address stay zero.
    EXPECT_EQ(image->bytes[0x081f], 0);
    EXPECT_EQ(image->bytes[0x0820], 0x77);
    EXPECT_EQ(image->bytes[0xffff], 0x77);

    // One more byte would go past $FFFF.
    fits.push_back(0x77);
    EXPECT_EQ(image::program_to_image(fits).error(), "program file does not fit into 64K");
    // A file with only a load address has no program bytes.
    EXPECT_EQ(image::program_to_image(std::vector<std::uint8_t>{0x20, 0x08}).error(),
              "program file is empty");
    // Only $0820 is accepted as the load address, even when data follows.
    EXPECT_EQ(image::program_to_image(std::vector<std::uint8_t>{0x01, 0x08, 0}).error(),
              "program file loads at $0801, expected $0820");
}

}  // namespace
