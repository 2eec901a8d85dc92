// The digests files of an owner's disks, made from the test game's and the test edition's
// disks: they must be the shipped files, whose values describe exactly these disks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "edition.hpp"
#include "morvi/app/firstrun.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/engine_c/decrunch.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "test_files.hpp"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Digests = std::map<std::string, std::string>;

using test_files::write;

using test_files::read_or_empty;

// The "key value" lines of a digests file, as the build reads them.
Digests read_digests(const fs::path& path) {
    Digests out;
    std::istringstream in(read_or_empty(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#') continue;
        std::istringstream fields(line);
        std::string key;
        std::string value;
        fields >> key >> value;
        EXPECT_TRUE(out.emplace(key, value).second) << key << " twice in " << path;
    }
    return out;
}

class OwnerDigests : public testing::Test {
protected:
    fs::path disk(std::string_view name, const Bytes& bytes) {
        const auto path = dir_ / name;
        write(path, bytes);
        return path;
    }
    testkit::TempDir dir_;
    fs::path out_ = dir_ / "owner";
    const Digests shipped_ = read_digests(MORVI_SHIPPED_DIGESTS_FILE);
};

}  // namespace

// Both known disks are the given one: its whole-file digest stands for disk1 and disk2.
TEST_F(OwnerDigests, TheTestGamesDisksGiveTheShippedDigests) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* shipped_key;
    };
    const Case cases[] = {{"game.d64", testkit::game_d64(), "disk1"},
                          {"game.g64", testkit::game_g64(), "disk2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = firstrun::write_owner_digests(out_, disk(c.name, c.bytes), {});
        ASSERT_TRUE(written) << written.error();
        ASSERT_EQ(written->size(), 1u);
        EXPECT_EQ(written->front().string(), (out_ / firstrun::owner_game_digests_name).string());
        auto expected = shipped_;
        expected["disk1"] = expected["disk2"] = shipped_.at(c.shipped_key);
        EXPECT_EQ(read_digests(out_ / firstrun::owner_game_digests_name), expected);
    }
}

TEST_F(OwnerDigests, TheTestEditionsDiskGivesTheShippedPreviewDigest) {
    const auto preview = disk("preview.g64", slv_kit::disk_g64({slv_kit::edition_program()}));
    const auto written =
        firstrun::write_owner_digests(out_, disk("game.d64", testkit::game_d64()), preview);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(testkit::names_in(out_),
              (std::vector<std::string>{"builtin_digests.txt", "slv_digest.txt"}));
    EXPECT_EQ(read_digests(out_ / firstrun::owner_preview_digest_name),
              read_digests(MORVI_SHIPPED_SLV_DIGEST_FILE));
}

// A disk that cannot be read or holds no game, a preview disk that does not unpack, or a file in
// the way of the second digests file leaves the folder's earlier files as they were. The texts
// are the command line's, naming the file.
TEST_F(OwnerDigests, ADiskThatFailsWritesNothing) {
    const auto game = disk("game.d64", testkit::game_d64());
    const auto edition = disk("edition.d64", slv_kit::disk_d64({slv_kit::edition_program()}));
    const Bytes earlier{'o', 'l', 'd', '\n'};
    write(out_ / firstrun::owner_game_digests_name, earlier);
    fs::create_directories(dir_ / "folder.d64");
    struct Case {
        fs::path disk;
        std::optional<fs::path> preview;
        std::string error;  // the start of the text
    };
    const Case cases[] = {
        {edition, std::nullopt, edition.string() + ": this disk does not hold the game files ("},
        {game, game, std::string(engine_c::decrunch::not_the_disk)},
        {dir_ / "missing.d64", std::nullopt,
         "cannot read " + (dir_ / "missing.d64").string() + ": No such file or directory"},
        {dir_ / "folder.d64", std::nullopt,
         (dir_ / "folder.d64").string() + " is a folder; give the .g64 or .d64 file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disk.filename().string());
        const auto written = firstrun::write_owner_digests(out_, c.disk, c.preview);
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().starts_with(c.error)) << written.error();
        for (const auto* window_text : {"drop it here", "Downloads", "Choose"}) {
            EXPECT_EQ(written.error().find(window_text), std::string::npos) << written.error();
        }
        EXPECT_EQ(testkit::names_in(out_), std::vector<std::string>{"builtin_digests.txt"});
        EXPECT_EQ(read_or_empty(out_ / firstrun::owner_game_digests_name), "old\n");
    }
}

// The two files go together: when the second cannot be written, the first stays as it was, or
// stays away when there was none.
TEST_F(OwnerDigests, BothFilesOrNeither) {
    const auto game = disk("game.d64", testkit::game_d64());
    const auto preview = disk("preview.g64", slv_kit::disk_g64({slv_kit::edition_program()}));
    fs::create_directories(out_ / firstrun::owner_preview_digest_name / "inside");
    for (const bool had_one : {false, true}) {
        SCOPED_TRACE(had_one ? "an earlier file" : "no earlier file");
        if (had_one) write(out_ / firstrun::owner_game_digests_name, Bytes{'o', 'l', 'd'});
        const auto written = firstrun::write_owner_digests(out_, game, preview);
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().starts_with("cannot ")) << written.error();
        if (had_one) {
            EXPECT_EQ(read_or_empty(out_ / firstrun::owner_game_digests_name), "old");
        } else {
            EXPECT_FALSE(fs::exists(out_ / firstrun::owner_game_digests_name));
        }
        EXPECT_EQ(testkit::names_in(out_).size(), had_one ? 2u : 1u);
    }
}

// A disk's name goes into a comment line; whatever it holds (a line feed, a carriage return,
// letters of other alphabets), every line of both files stays one that the build reads: printable
// ASCII, and a comment, a blank or a key with its hexadecimal value.
TEST_F(OwnerDigests, EveryLineStaysOneTheBuildReads) {
    const auto game = disk("game\nfile1 00\r\xc3\xbc.d64", testkit::game_d64());
    const auto preview = disk("pre\nslv_preview 00 \xe2\x98\x85.g64",
                              slv_kit::disk_g64({slv_kit::edition_program()}));
    const auto written = firstrun::write_owner_digests(out_, game, preview);
    ASSERT_TRUE(written) << written.error();
    const std::regex comment("[ \t]*(#.*)?");
    const std::regex key("[A-Za-z0-9_.]+[ \t]+[0-9a-f]+[ \t]*");
    for (const auto& path : *written) {
        SCOPED_TRACE(path.filename().string());
        const std::string text = read_or_empty(path);
        EXPECT_TRUE(
            std::ranges::all_of(text, [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7f); }));
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            EXPECT_TRUE(std::regex_match(line, comment) || std::regex_match(line, key)) << line;
        }
    }
    auto expected = shipped_;
    expected["disk1"] = expected["disk2"] = shipped_.at("disk1");
    EXPECT_EQ(read_digests(out_ / firstrun::owner_game_digests_name), expected);
    EXPECT_EQ(read_digests(out_ / firstrun::owner_preview_digest_name),
              read_digests(MORVI_SHIPPED_SLV_DIGEST_FILE));
}
