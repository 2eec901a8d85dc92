// The game-data record and the store.
#include "morvi/core/data.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <thread>

#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/core/generation_cache.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/extract/image.hpp"
#include "morvi/testkit/digests.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace {

std::vector<GameData::NamedFile> six_files(std::uint8_t fill) {
    std::vector<GameData::NamedFile> files;
    for (const auto& f : data::data_files) {
        files.emplace_back(std::string(f.name), std::vector<std::uint8_t>(f.size, fill));
    }
    return files;
}

void write_folder(const std::filesystem::path& folder,
                  const std::vector<GameData::NamedFile>& files) {
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(fileio::write_atomic(folder / name, bytes));
    }
}

TEST(GameDataFromFiles, FirstPairOfANameWinsAndOthersAreIgnored) {
    auto files = six_files(1);
    files.insert(files.begin(), {"unknown.bin", {9}});
    files.emplace_back("ingame.bin", std::vector<std::uint8_t>(65536, 7));
    const auto record = GameData::from_files(files);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ingame[0], 1);
    EXPECT_EQ(record->title_koala.size(), 10001u);
}

TEST(GameDataFromFiles, MissingAndWrongSizedFilesAreNamed) {
    auto files = six_files(0);
    files.erase(files.begin() + 4);
    EXPECT_EQ(GameData::from_files(files).error(), "missing stage_palettes.bin");

    files = six_files(0);
    files[1].second.push_back(0);
    EXPECT_EQ(GameData::from_files(files).error(),
              "collision_table.bin has 257 bytes, expected 256");
}

TEST(GameDataLoad, SizeErrorsNameTheFolderReadErrorsThePath) {
    testkit::TempDir dir;
    auto files = six_files(0);
    files[0].second.resize(65535);
    write_folder(dir.path(), files);
    EXPECT_EQ(GameData::load(dir.path()).error(),
              "ingame.bin has 65535 bytes, expected 65536 (in " + dir.path().string() + ")");

    std::filesystem::remove(dir / "title_koala.bin");
    EXPECT_EQ(GameData::load(dir.path()).error(),
              "cannot read " + (dir / "title_koala.bin").string() + ": No such file or directory");
}

TEST(GameDataStore, InstallsRaiseTheGenerationAndAHandleKeepsItsRecord) {
    const auto before = data::generation();
    data::install_game_data(*GameData::from_files(six_files(1)));
    const data::GameDataHandle first = data::hold_game_data();
    data::install_game_data(*GameData::from_files(six_files(2)));
    EXPECT_EQ(data::generation(), before + 2);
    EXPECT_EQ(data::game_data().ingame[100], 2);
    EXPECT_EQ(first->ingame[100], 1);
    EXPECT_TRUE(data::is_available());

    // Emptied, the store holds nothing, the generation rises and the handle still reads.
    EXPECT_TRUE(data::holds_game_data());
    data::clear_game_data();
    EXPECT_FALSE(data::holds_game_data());
    EXPECT_EQ(data::generation(), before + 3);
    EXPECT_EQ(first->ingame[100], 1);
    data::install_game_data(*GameData::from_files(six_files(3)));
    EXPECT_TRUE(data::holds_game_data());
    EXPECT_EQ(data::game_data().ingame[100], 3);
    EXPECT_EQ(first->ingame[100], 1);
}

// A cache's value that counts the instances alive.
struct Counted {
    static inline int alive = 0;
    std::uint8_t fill = 0;
    explicit Counted(std::uint8_t f) : fill(f) { ++alive; }
    Counted(const Counted& other) : fill(other.fill) { ++alive; }
    Counted& operator=(const Counted&) = delete;
    ~Counted() { --alive; }
};

// A record watched without keeping it alive.
using Watched = std::weak_ptr<const GameData>;

// A long session of switching: only the running record and what the caches made from it are
// alive, and a handle keeps its record with those values, unchanged, until it is dropped.
TEST(GameDataStore, SwitchingKeepsOnlyTheDataInUse) {
    data::GenerationCache<Counted> cache;
    const auto value = [&cache] {
        return cache.get([](const GameData& game) { return Counted(game.ingame[0]); }).fill;
    };
    std::vector<Watched> installed;
    const auto none_alive_but_the_last = [&installed] {
        for (std::size_t i = 0; i + 1 < installed.size(); ++i) {
            if (!installed[i].expired()) return false;
        }
        return !installed.back().expired();
    };
    for (int fill = 1; fill <= 60; ++fill) {
        SCOPED_TRACE(fill);
        data::install_game_data(*GameData::from_files(six_files(static_cast<std::uint8_t>(fill))));
        EXPECT_EQ(value(), fill);
        EXPECT_EQ(value(), fill);  // made once for each record
        EXPECT_EQ(data::game_data().title_koala[0], fill);
        installed.push_back(data::hold_game_data());
        EXPECT_TRUE(none_alive_but_the_last());
        EXPECT_EQ(Counted::alive, 1);
    }

    data::GameDataHandle kept = data::hold_game_data();
    const Counted& kept_value =
        cache.get([](const GameData& game) { return Counted(game.ingame[0]); });
    installed.clear();
    for (std::uint8_t fill = 100; fill < 110; ++fill) {
        data::install_game_data(*GameData::from_files(six_files(fill)));
        EXPECT_EQ(value(), fill);
        installed.push_back(data::hold_game_data());
    }
    EXPECT_EQ(kept->ingame[0], 60);
    EXPECT_EQ(kept_value.fill, 60);
    EXPECT_TRUE(none_alive_but_the_last());
    EXPECT_EQ(Counted::alive, 2);
    const Watched kept_watched = kept;
    kept.reset();
    EXPECT_TRUE(kept_watched.expired());
    EXPECT_EQ(Counted::alive, 1);

    // Emptied and read no more, the store and this thread leave the last record to the next
    // read; the values go with it.
    data::clear_game_data();
    EXPECT_FALSE(installed.back().expired());
    data::install_game_data(*GameData::from_files(six_files(7)));
    EXPECT_EQ(data::game_data().ingame[0], 7);
    EXPECT_TRUE(installed.back().expired());
    EXPECT_EQ(Counted::alive, 0);
}

// What another thread read stays valid while the main thread switches, until that thread reads
// the store again; then the old record goes.
TEST(GameDataStore, AThreadKeepsTheRecordItReadUntilItReadsAgain) {
    data::install_game_data(*GameData::from_files(six_files(1)));
    const Watched first = data::hold_game_data();
    std::promise<void> read;
    std::promise<void> switched;
    std::thread reader([&read, &first, done = switched.get_future()] {
        const GameData& seen = data::game_data();
        const auto verified = data::verified_ingame();
        read.set_value();
        done.wait();
        EXPECT_EQ(seen.ingame[0], 1);
        EXPECT_EQ(verified.bytes[0], 1);
        EXPECT_EQ(data::game_data().ingame[0], 20);
        EXPECT_TRUE(first.expired());
    });
    read.get_future().wait();
    std::vector<Watched> between;
    for (std::uint8_t fill = 2; fill <= 20; ++fill) {
        data::install_game_data(*GameData::from_files(six_files(fill)));
        EXPECT_EQ(data::game_data().ingame[0], fill);
        between.push_back(data::hold_game_data());
    }
    EXPECT_FALSE(first.expired());
    for (std::size_t i = 0; i + 1 < between.size(); ++i) EXPECT_TRUE(between[i].expired());
    switched.set_value();
    reader.join();
}

// Points every candidate folder somewhere empty: the default data folder below a fresh HOME;
// the executable's and the working folder's "data" do not exist in the build tree.
// The store starts empty, as in a process of its own, whatever the tests before put in it.
class NoDataFolder : public testing::Test {
protected:
    void SetUp() override {
        data::clear_game_data();
        start_ = data::generation();
    }
    testkit::TempDir dir_;
    testkit::EnvScope env_{{{"APPDATA", std::nullopt},
                            {"XDG_DATA_HOME", std::nullopt},
                            {"HOME", dir_.path().string()}}};
    std::uint64_t start_ = 0;  // the generation of the empty store
};

TEST_F(NoDataFolder, NotAvailableAndTheLazyLoadStopsWithTheMessage) {
    EXPECT_FALSE(data::is_available());
    EXPECT_EQ(data::generation(), start_);
    try {
        data::game_data();
        FAIL() << "expected an internal error";
    } catch (const morvi::InternalError& e) {
        const std::string text = e.what();
        EXPECT_EQ(
            text.rfind("the original game data is not loaded: no usable data folder in [\"", 0),
            0u);
        EXPECT_NE(text.find("\", \"data\"]. Run the game once and give it your .g64 or .d64, or: "
                            "./tools/data/setup.sh <your .g64>"),
                  std::string::npos);
    }
}

TEST_F(NoDataFolder, LazyLoadTakesTheFirstCandidateThatLoads) {
    write_folder(dir_.path() / ".local/share/morvi-native/data", six_files(5));
    EXPECT_TRUE(data::is_available());
    EXPECT_EQ(data::generation(), start_);  // the test load is dropped
    EXPECT_EQ(data::game_data().stage_palettes[0], 5);
    EXPECT_EQ(data::generation(), start_ + 1);
}

}  // namespace

namespace {

// The whole road of a disk image: extraction, derivation, the written and verified folder,
// the folder search and the store.
TEST(ImportRoad, DiskImageToTheRunningGameData) {
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    const testkit::TestGame game;
    for (const auto& [kind, disk] :
         {std::pair{"d64", testkit::game_d64(game)}, std::pair{"g64", testkit::game_g64(game)}}) {
        SCOPED_TRACE(kind);
        testkit::TempDir dir;
        const auto extracted = image::extract_game(disk);
        ASSERT_TRUE(extracted) << extracted.error();
        std::optional<std::span<const std::uint8_t>> atg;
        if (extracted->atg) atg = *extracted->atg;
        const auto files =
            derive::derive_files(extracted->image.bytes, extracted->title_program, atg);
        ASSERT_TRUE(files) << files.error();
        const auto folder = dir / "data";
        for (const auto& f : *files) ASSERT_TRUE(fileio::write_atomic(folder / f.name, f.bytes));
        EXPECT_TRUE(derive::verify_folder(folder).empty());

        const auto found = datadir::find_data_folder(folder);
        ASSERT_EQ(found, folder);
        auto loaded = GameData::load(*found);
        ASSERT_TRUE(loaded) << loaded.error();
        const auto before = data::generation();
        data::install_game_data(std::move(*loaded));
        EXPECT_EQ(data::generation(), before + 1);
        EXPECT_EQ(data::game_data().ingame, game.image());
        EXPECT_EQ(data::game_data().title_koala, testkit::expected_title_koala());
    }
}

}  // namespace

namespace {

TEST_F(NoDataFolder, ConcurrentFirstCallersShareOneLoad) {
    write_folder(dir_.path() / ".local/share/morvi-native/data", six_files(9));
    constexpr int callers = 8;
    std::vector<const GameData*> seen(callers, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        threads.emplace_back(
            [&seen, i] { seen[static_cast<std::size_t>(i)] = &data::game_data(); });
    }
    for (auto& t : threads) t.join();
    for (const auto* record : seen) EXPECT_EQ(record, seen[0]);
    EXPECT_EQ(data::generation(), start_ + 1);
    EXPECT_EQ(seen[0]->ingame[0], 9);
}

TEST_F(NoDataFolder, OversizedFileIsReportedBySizeWithoutReadingIt) {
    const auto folder = dir_.path() / "big";
    write_folder(folder, six_files(0));
    // A sparse 4 GiB stage map: reading it whole would take that much memory.
    ASSERT_EQ(::truncate((folder / "stage1_map.bin").c_str(), off_t{1} << 32), 0);
    EXPECT_EQ(GameData::load(folder).error(),
              "stage1_map.bin has 4294967296 bytes, expected 5120 (in " + folder.string() + ")");
}

}  // namespace
