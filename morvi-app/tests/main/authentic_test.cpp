// The AUTHENTIC start-up on the test game's data folder: the availability and its two ways
// back with their notices, the loading with its failures, the score file's form, the key map
// and the inputs of a tick.
#include "morvi/app/main/authentic.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvi/app/bindings.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/testkit/authentic_highscore.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace {

namespace fs = std::filesystem;

// A data folder of the test game, with or without the disk's table, and a configuration
// folder of its own.
class AuthenticStartUp : public testing::Test {
protected:
    // Writes every data file the kit lists, then the title program and the disk table; a test that
    // removes or alters one of them relies on SetUp running again to restore it, as
    // UnreadableFilesStopThePresentation does before each case.
    void SetUp() override {
        for (const auto& [name, bytes] : testkit::game_data_files()) write(data() / name, bytes);
        write(data() / "f_2.prg", testkit::TestGame::title_program());
        write(data() / "atg.prg", testkit::TestGame::atg());
    }

    fs::path data() const { return dir_ / "data"; }
    // The configuration folder is the XDG_CONFIG_HOME set in env_ with morvi-native under it,
    // which is where the score file and settings.conf are looked for.
    fs::path config() const { return dir_ / "config" / "morvi-native"; }

    // ASSERT_TRUE in a void helper returns only from this helper, so a failed write is reported
    // while the calling test goes on.
    static void write(const fs::path& path, std::span<const std::uint8_t> bytes) {
        ASSERT_TRUE(fileio::write_atomic(path, bytes).has_value()) << path;
    }

    // The start-up with a first-start screen that counts its runs and returns `screen`.
    morvi::Result<std::unique_ptr<AuthenticGame>> start(bool module,
                                                        morvi::Result<bool> screen = false) {
        // The callback stands in for the first-start screen: it counts its calls, checks it was
        // given the data folder, and hands back the same `screen` result on every call, so a test
        // can choose false, true or an error.
        return main::start_authentic(settings_, notice_, data(), module,
                                     [this, screen](const fs::path& folder) {
                                         ++first_starts_;
                                         EXPECT_EQ(folder, data());
                                         return screen;
                                     });
    }

    // The leaving notice and the saved setting.
    void expect_left(std::string_view text) {
        // A start-up that gives up replaces the earlier notice with its own text and turns the
        // presentation back to Modern; the file check shows the setting was also saved, not only
        // changed in memory.
        EXPECT_EQ(notice_, text);
        EXPECT_EQ(settings_.presentation, Presentation::Modern);
        const auto saved = morvi::read_file(config() / "settings.conf");
        ASSERT_TRUE(saved.has_value()) << "settings.conf is written";
        const std::string file(saved->begin(), saved->end());
        EXPECT_NE(file.find("presentation = modern"), std::string::npos) << file;
    }

    // dir_ must stay declared before env_, because members are built in declaration order and env_
    // reads dir_ in its initializer.
    testkit::TempDir dir_;
    testkit::EnvScope env_{{{"XDG_CONFIG_HOME", (dir_ / "config").string()}}};
    // Starting in Authentic lets expect_left see the switch back to Modern.
    Settings settings_ = [] {
        Settings s;
        s.presentation = Presentation::Authentic;
        return s;
    }();
    // A notice to begin with, so a test can tell whether the start-up left it alone or overwrote
    // it.
    std::string notice_ = "EARLIER";
    int first_starts_ = 0;
};

TEST_F(AuthenticStartUp, AvailabilityByModuleAndDiskTable) {
    // From the three cases: with the module flag the result is 2 whatever the folder holds, with
    // the intact table and no module it is 0, and a table that differs by one bit or is missing
    // gives 1.
    EXPECT_EQ(main::authentic_availability(data(), true), 2);
    EXPECT_EQ(main::authentic_availability(data(), false), 0);
    auto wrong = testkit::TestGame::atg();
    // Flipping the lowest bit of one byte is enough for the table to count as changed.
    wrong[50] ^= 1;
    write(data() / "atg.prg", wrong);
    EXPECT_EQ(main::authentic_availability(data(), false), 1) << "a changed table";
    fs::remove(data() / "atg.prg");
    EXPECT_EQ(main::authentic_availability(data(), false), 1) << "no table";
}

TEST_F(AuthenticStartUp, ModuleActiveNeverStarts) {
    // An active module ends the start-up before the first-start screen is asked, yet the call
    // still succeeds with no game, so the caller gets a notice rather than an error.
    const auto r = start(true);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->get(), nullptr);
    EXPECT_EQ(first_starts_, 0);
    expect_left("AUTHENTIC NEEDS THE ORIGINAL GAME");
}

TEST_F(AuthenticStartUp, MissingDiskTableRunsTheFirstStartScreen) {
    fs::remove(data() / "atg.prg");
    {
        SCOPED_TRACE("left without an image");
        // The screen answering false means the player left it; the start-up returns no game and
        // the notice names the disk image.
        const auto r = start(false, false);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->get(), nullptr);
        EXPECT_EQ(first_starts_, 1);
        expect_left("AUTHENTIC NEEDS THE DISK IMAGE");
    }
    {
        SCOPED_TRACE("imported, but the table is still missing");
        // True alone is not enough: the start-up looks for the table again after the screen and
        // still finds none.
        const auto r = start(false, true);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->get(), nullptr);
        expect_left("AUTHENTIC NEEDS THE DISK IMAGE");
    }
    {
        SCOPED_TRACE("the screen's error is the run's");
        // An error from the screen is passed up as the start-up's own error; no notice check
        // follows.
        const auto r = start(false, morvi::fail("no window"));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "no window");
    }
    {
        SCOPED_TRACE("imported with the table");
        // This screen writes the table before answering true, so the look after the screen finds
        // it and the game loads.
        const auto r = main::start_authentic(
            settings_, notice_, data(), false, [this](const fs::path&) -> morvi::Result<bool> {
                write(data() / "atg.prg", testkit::TestGame::atg());
                return true;
            });
        ASSERT_TRUE(r.has_value());
        ASSERT_NE(r->get(), nullptr);
    }
}

TEST_F(AuthenticStartUp, LoadsTheGameInItsTitlePhase) {
    settings_.presentation = Presentation::Authentic;
    notice_ = "EARLIER";
    const auto r = start(false);
    ASSERT_TRUE(r.has_value());
    ASSERT_NE(r->get(), nullptr);
    const AuthenticGame& game = **r;
    // A successful load leaves the earlier notice and the Authentic setting untouched.
    EXPECT_EQ(notice_, "EARLIER");
    EXPECT_EQ(settings_.presentation, Presentation::Authentic);
    ASSERT_TRUE(std::holds_alternative<authentic::Title>(game.phase));
    EXPECT_NE(std::get<authentic::Title>(game.phase).machine, nullptr);
    EXPECT_EQ(game.ingame_image, testkit::TestGame().image());
    EXPECT_EQ(game.atg, testkit::TestGame::atg());
    // The score path is under the configuration folder, not the data folder.
    EXPECT_EQ(game.scores_path, config() / "authentic_scores.prg");
    EXPECT_EQ(game.key_wait_ticks, authentic::no_key_wait);
    EXPECT_EQ(game.data_dir, data());
    EXPECT_NE(game.make_highscore_lines, nullptr);
    // The test disk's atg.prg loads at $C000: it is no table, so the image's table shows.
    const auto image = testkit::TestGame().image();
    // With no saved score file, the score area begins as a copy of the image from offset 0x36f7.
    EXPECT_TRUE(std::equal(game.score_area.begin(), game.score_area.end(), image.begin() + 0x36f7));
}

TEST_F(AuthenticStartUp, SavedTableCountsOnlyWith122BytesFromF736) {
    struct Case {
        const char* what;
        std::size_t size;
        std::uint8_t first;
        bool taken;
    };
    // The file's first two bytes act as its load address: 0xf7 then 0x36, read low byte first,
    // give 0x36f7, the same offset the fallback copies from; a 122-byte file is that header plus
    // 120 bytes of table, and one byte more or less, or another address, is refused.
    const Case cases[] = {
        {"122 bytes", 122, 0xf7, true},
        {"121 bytes", 121, 0xf7, false},
        {"123 bytes", 123, 0xf7, false},
        {"another load address", 122, 0xf6, false},
    };
    const auto image = testkit::TestGame().image();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every table byte is 0x5a, so a taken byte is told apart from the image's.
        std::vector<std::uint8_t> file(c.size, 0x5a);
        file[0] = c.first;
        file[1] = 0x36;
        write(config() / "authentic_scores.prg", file);
        const auto r = start(false);
        ASSERT_TRUE(r.has_value());
        ASSERT_NE(r->get(), nullptr);
        const auto& area = (*r)->score_area;
        // Indices 0 and 119 are the first and last of the 120 bytes a taken file supplies; when
        // the file is refused they equal the image's bytes at the same place.
        EXPECT_EQ(area[0], c.taken ? 0x5a : image[0x36f7]);
        EXPECT_EQ(area[119], c.taken ? 0x5a : image[0x36f7 + 119]);
        // Index 120 lies past what the file holds, so it comes from the image in every case, which
        // shows the score area is longer than the file's table.
        EXPECT_EQ(area[120], image[0x36f7 + 120]) << "the last 120 bytes from the game image";
    }
}

TEST_F(AuthenticStartUp, UnreadableFilesStopThePresentation) {
    struct Case {
        const char* what;
        const char* file;
        std::vector<std::uint8_t> content;  // empty: removed
        std::string line;
    };
    // Both failures return a result with no game; the stderr line names the file, and for a
    // missing file it goes on with the reason, which is why only its start is compared.
    const Case cases[] = {
        {"short image", "ingame.bin", std::vector<std::uint8_t>(100, 1),
         "morvi-app: AUTHENTIC stopped: ingame.bin is not a program image\n"},
        {"no title picture",
         "title_koala.bin",
         {},
         "morvi-app: AUTHENTIC stopped: cannot read title_koala.bin: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs again to restore every file the previous case removed or overwrote.
        SetUp();
        if (c.content.empty()) {
            fs::remove(data() / c.file);
        } else {
            write(data() / c.file, c.content);
        }
        // The previous case's expect_left saw the setting switch to Modern, so it is put back for
        // this one.
        settings_.presentation = Presentation::Authentic;
        testing::internal::CaptureStderr();
        const auto r = start(false);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->get(), nullptr);
        EXPECT_TRUE(err.starts_with(c.line)) << err;
        expect_left("AUTHENTIC STOPPED");
    }
}

TEST_F(AuthenticStartUp, RestartReloadsTheTitleAndTheSavedTable) {
    const auto r = start(false);
    ASSERT_TRUE(r.has_value());
    AuthenticGame& game = **r;
    // The game is moved away from its start so the restart visibly resets the phase and the key
    // wait.
    game.phase = authentic::Pause{7};
    game.key_wait_ticks = 3;
    // A valid 122-byte score file written after the first start; the restart reads it again, so
    // area byte 0 becomes 0x77.
    std::vector<std::uint8_t> saved(122, 0x77);
    saved[0] = 0xf7;
    saved[1] = 0x36;
    write(config() / "authentic_scores.prg", saved);
    ASSERT_TRUE(main::restart_authentic(game, settings_, notice_));
    EXPECT_TRUE(std::holds_alternative<authentic::Title>(game.phase));
    EXPECT_EQ(game.key_wait_ticks, authentic::no_key_wait);
    EXPECT_EQ(game.score_area[0], 0x77);

    // Without the title program the restart fails, prints why, and hands back to the modern
    // presentation as a failed start does.
    fs::remove(data() / "f_2.prg");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(main::restart_authentic(game, settings_, notice_));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("morvi-app: AUTHENTIC stopped: cannot read f_2.prg: ")) << err;
    expect_left("AUTHENTIC STOPPED");
}

TEST_F(AuthenticStartUp, SavedTableLandsInTheConfigurationFolderAndWinsAtTheRestart) {
    testkit::TestGame kit;
    testkit::put_authentic_highscore(kit);
    testkit::install_game(kit);
    const auto r = start(false);
    ASSERT_TRUE(r.has_value());
    ASSERT_NE(r->get(), nullptr);
    AuthenticGame& game = **r;

    GameState finished = GameState::create();
    finished.game_over = true;
    finished.score_bcd = {0x90, 0x78, 0x56};
    // A finished game with a BCD score is handed to the AUTHENTIC high-score entry.
    game.enter_high_score(std::move(finished));
    const Bindings bindings;
    HeldInputs held;
    // Each tick builds its input from the held set at that moment, so the input changes only
    // through insert and remove.
    const auto tick = [&] { game.step(main::authentic_input(held, bindings)); };
    // A press is one tick with the key held and one with it released, so the game sees it go down
    // and come up.
    const auto press = [&](SDL_Keycode key) {
        held.insert(InputId::key(key));
        tick();
        held.remove(InputId::key(key));
        tick();
    };
    for (int i = 0; i < 3; ++i) tick();
    press(SDLK_s);
    // Pressing S saved the table to the configuration folder.
    const auto saved = morvi::read_file(config() / "authentic_scores.prg");
    ASSERT_TRUE(saved.has_value()) << saved.error();
    // File offsets run two ahead of score_area because of the two header bytes: file byte 2 is
    // area byte 0 and file byte 7 is area byte 5, which is why 0x21 is checked at 7 here and at 5
    // below.
    ASSERT_EQ(saved->size(), 122u);
    EXPECT_EQ((*saved)[2], 0x90) << "the new row heads the table";
    EXPECT_EQ((*saved)[7], 0x21) << "the program's second save, its row's name changed";

    press(SDLK_RETURN);
    ASSERT_TRUE(std::holds_alternative<authentic::Game>(game.phase));
    EXPECT_TRUE(std::get<authentic::Game>(game.phase).start_screen);
    EXPECT_EQ(game.score_area[5], 0x21);
    // Zeroing the area means any value after the restart can only have come from the saved file.
    game.score_area.fill(0);
    ASSERT_TRUE(main::restart_authentic(game, settings_, notice_));
    EXPECT_EQ(game.score_area[5], 0x21) << "the saved table wins at the restart";
    // Area byte 2 holds 0x56, the third byte of the entered score, so the new row's score bytes
    // sit at 0 to 2 in the order they were given.
    EXPECT_EQ(game.score_area[2], 0x56);
}

TEST(AuthenticKeys, KeyMapFollowsTheC64Matrix) {
    const auto map = main::authentic_key_map();
    // Forty keys; each entry pairs a keycode with two numbers of the keyboard matrix, and two host
    // keys may share one position, as return and keypad enter do.
    ASSERT_EQ(map.size(), 40u);
    EXPECT_EQ(map[0], (KeyMapEntry{static_cast<std::uint32_t>(SDLK_a), 1, 2}));
    EXPECT_EQ(map[16], (KeyMapEntry{static_cast<std::uint32_t>(SDLK_q), 7, 6}));
    EXPECT_EQ(map[25], (KeyMapEntry{static_cast<std::uint32_t>(SDLK_z), 1, 4}));
    EXPECT_EQ(map[26], (KeyMapEntry{static_cast<std::uint32_t>(SDLK_0), 4, 3}));
    EXPECT_EQ(map[28], (KeyMapEntry{static_cast<std::uint32_t>(SDLK_2), 7, 3}));
    // The raw codes 13, 8 and 32 are SDL's keycodes for return, backspace and space, which SDL
    // defines as their character values.
    EXPECT_EQ(map[36], (KeyMapEntry{13, 0, 1}));
    EXPECT_EQ(map[37], (KeyMapEntry{static_cast<std::uint32_t>(SDLK_KP_ENTER), 0, 1}));
    EXPECT_EQ(map[38], (KeyMapEntry{8, 0, 0}));
    EXPECT_EQ(map[39], (KeyMapEntry{32, 7, 4}));
}

TEST(AuthenticKeys, TickInputFromHeldKeysAndControls) {
    Bindings bindings;
    HeldInputs held;
    held.insert(InputId::key(*bindings.keys[static_cast<std::size_t>(Action::Jump)][0]));
    // Keypad 2 sets `two` but not `one`, F1 sets `f1`, and a key with no role, such as M, is seen
    // only through key_held.
    held.insert(InputId::key(SDLK_KP_2));
    held.insert(InputId::key(SDLK_F1));
    held.insert(InputId::key(SDLK_m));
    const AuthenticInput in = main::authentic_input(held, bindings);
    EXPECT_TRUE(in.jump);
    EXPECT_FALSE(in.left || in.right || in.duck || in.item);
    EXPECT_FALSE(in.one);
    EXPECT_TRUE(in.two);
    EXPECT_TRUE(in.f1);
    // key_held is a callable filled in by authentic_input; it answers for a keycode whether that
    // key is in the held set.
    ASSERT_TRUE(in.key_held);
    EXPECT_TRUE(in.key_held(static_cast<std::uint32_t>(SDLK_m)));
    EXPECT_FALSE(in.key_held(static_cast<std::uint32_t>(SDLK_n)));
}

TEST(AuthenticKeys, KeptNoticeBecomesTheShellsNoticeOnHandBack) {
    AuthenticGame game;
    std::string notice = "EARLIER";
    // A game with no notice of its own leaves the shell's notice as it was; a kept notice replaces
    // it.
    main::hand_back_authentic(game, notice);
    EXPECT_EQ(notice, "EARLIER");
    game.notice = "COULD NOT SAVE THE HIGH SCORES";
    main::hand_back_authentic(game, notice);
    EXPECT_EQ(notice, "COULD NOT SAVE THE HIGH SCORES");
}

}  // namespace
