// Loading the game with a module: what is installed, what is printed, and the fall-back to the
// original game with its notice.
#include <algorithm>
#include <cctype>
#include <memory>

#include "modules/fixture.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/testkit/sound_driver_labels.hpp"

namespace {

using modules_test::Bytes;

// Fixture for loading through modules::load_game. It captures what the call prints and resets in
// TearDown the process-wide state a module can leave behind. settings lives as long as the test,
// so every load in one test writes into the same last_played.
struct LoadGame : modules_test::ModulesHome {
    // Passed by reference to load_game, which records a played module's id in last_played.
    // expect_original requires last_played to be empty, so a test that played a module first must
    // clear it before checking the original.
    Settings settings;

    struct Outcome {
        morvi::Result<modules::LoadedGame> result;
        std::string out;
        std::string err;
    };
    // Both streams are captured before the call, so whatever load_game prints lands in out and
    // err. When no modules folder is given, the fixture's folder is used; a test that needs
    // load_game to see no folder at all has to call it directly.
    Outcome load(const std::optional<std::string>& id,
                 std::optional<std::filesystem::path> modules = std::nullopt) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto result = modules::load_game(modules ? modules : folder, id, data, settings);
        // Each GetCaptured call ends the capture that its Capture call began, so the two calls
        // must stay paired.
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        return {std::move(result), std::move(out), std::move(err)};
    }

    // Checks that everything a module can change is back to the original game: the game data
    // equals the fixture's ingame, the rule variant is 0, no features, no ybx, and no last_played
    // record. notice is true for a refused module that fell back, and false when the original was
    // asked for.
    void expect_original(const Outcome& o, bool notice) {
        // In a void helper an ASSERT only returns from the helper, so the calling test carries on
        // to its next line.
        ASSERT_TRUE(o.result) << o.result.error();
        EXPECT_EQ(o.result->id, "");
        EXPECT_EQ(o.result->notice.has_value(), notice);
        if (notice) {
            EXPECT_EQ(*o.result->notice, "ROM MODULE COULD NOT BE LOADED");
        }
        EXPECT_EQ(data::game_data().ingame, ingame);
        EXPECT_EQ(rule_variant(), 0);
        EXPECT_FALSE(features::active_features());
        EXPECT_FALSE(features::ybx::active_ybx());
        EXPECT_TRUE(settings.last_played.empty());
    }

    // The rule variant and the active features and ybx pointers are global. Clearing them here
    // stops one test's module from reaching the next test.
    void TearDown() override {
        set_rule_variant(0);
        features::set_active_features(nullptr);
        features::ybx::set_active_ybx(nullptr);
    }
};

using modules_test::upper;

TEST_F(LoadGame, AModuleReplacesTheGameDataAndIsRemembered) {
    // Installs one module named Alpha with engine "b" and one file keyed 'S','1'. Its change shows
    // further down as the byte at 0x3700 becoming the original byte XOR 0xff.
    const std::string id = install(module_named("Alpha", 0x3700, "b", {{{'S', '1'}, {1, 2, 3}}}));
    // The id is asked for in upper case. The result id, the printed line and the last_played key
    // all carry this spelling, so the lookup ignores case but the caller's spelling is what gets
    // reported.
    const std::string asked = upper(id);
    const auto o = load(asked);
    ASSERT_TRUE(o.result) << o.result.error();
    EXPECT_EQ(o.result->id, asked);
    EXPECT_FALSE(o.result->notice);
    EXPECT_EQ(o.out, "ROM module: Alpha (" + asked + ")\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(data::game_data().ingame[0x3700], ingame[0x3700] ^ 0xff);
    // Engine "b" installs a features set holding the module's one file and leaves ybx off.
    ASSERT_TRUE(features::active_features());
    EXPECT_EQ(features::active_features()->files.size(), 1u);
    EXPECT_FALSE(features::ybx::active_ybx());
    EXPECT_EQ(settings.last_played.count(asked), 1u);

    // The original game afterwards leaves no trace of the module but its time of play.
    settings.last_played.clear();
    // Passing no id switches back. Because last_played was just cleared, this checks that the
    // module's data, rules and features are all undone.
    expect_original(load(std::nullopt), false);
}

TEST_F(LoadGame, RefusedModulesFallBackToTheOriginalWithTheNotice) {
    const std::string id = install(module_named("Alpha"));
    Module other = module_named("Other");
    // Replacing the module's base makes it not match the fixture's game data, which load_game
    // reports as another game-data version.
    other.meta.base = std::string(64, '0');
    // Written straight into the folder instead of through install, so that its file name is the
    // very id the case asks for.
    const std::string other_id = "00000000000000aa";
    ASSERT_TRUE(
        fileio::write_atomic(folder / (other_id + ".mrom"), container::write_module(other)));
    const std::string garbage_id = "00000000000000bb";
    // Three bytes are no container at all. Its case therefore checks only the prefix, because the
    // text after it comes from the container reader.
    ASSERT_TRUE(fileio::write_atomic(folder / (garbage_id + ".mrom"), Bytes{1, 2, 3}));

    struct Case {
        std::string id;
        std::string message;
    };
    // Ids of 15 and 17 characters and one with a non-hex 'g' fail as ids. A well-formed id with no
    // file fails as not installed.
    const Case cases[] = {
        {id.substr(0, 15), "not a module id"},
        {id + "0", "not a module id"},
        {"0123456789abcdeg", "not a module id"},
        {"fedcba9876543210", "the module is not installed any more"},
        {other_id, "this module was made for a different version of the game data"},
        {garbage_id, ""},  // the container's own message
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto o = load(c.id);
        expect_original(o, true);
        const std::string prefix = "morvi-app: could not load the ROM module " + c.id + ": ";
        // rfind(text, 0) == 0 is a starts-with test: the message must open with the program
        // prefix, the id and then the reason.
        EXPECT_EQ(o.err.rfind(prefix + c.message, 0), 0u) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

TEST_F(LoadGame, NoModulesFolderOrNoIdIsTheOriginalWithoutANotice) {
    const std::string id = install(module_named("Alpha"));
    // Three ways to the original: no id, an empty id, and a real id with no modules folder. The
    // third calls load_game directly because load() would put the fixture's folder in place of
    // nullopt.
    for (const auto& o :
         {load(std::nullopt), load(std::string()), [&] {
              testing::internal::CaptureStderr();
              auto r = modules::load_game(std::nullopt, id, data, settings);
              return Outcome{std::move(r), "", testing::internal::GetCapturedStderr()};
          }()}) {
        // None of the three counts as a refusal, so there is no notice and nothing on standard
        // error.
        expect_original(o, false);
        EXPECT_EQ(o.err, "");
    }
}

TEST_F(LoadGame, EngineLettersFillTheirSlotAndVariantsTheRules) {
    // The one file is a stage file loading at $6182, so the ybx hack can play it too.
    struct Case {
        std::optional<std::string> engine;
        bool engine_b;
        bool ybx;
    };
    // Only the single letters "b" and "t" install anything: "b" gives features, "t" gives ybx.
    // "bb", "x" and no letter still load, but with neither.
    const Case cases[] = {{"b", true, false},
                          {"t", false, true},
                          {"bb", false, false},
                          {"x", false, false},
                          {std::nullopt, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine.value_or("none"));
        const auto o =
            load(install(module_named("Alpha", 0x3700, c.engine, {{{'F'}, {0x82, 0x61, 0x00}}})));
        ASSERT_TRUE(o.result) << o.result.error();
        EXPECT_EQ(features::active_features() != nullptr, c.engine_b);
        EXPECT_EQ(features::ybx::active_ybx() != nullptr, c.ybx);
    }

    // The family's hooks with the original instructions kept: rule variant 1, and 0 again after.
    Bytes hooked = ingame;
    const std::pair<std::uint16_t, Bytes> hooks[] = {
        {0x0a5e, {0x20, 0x50, 0x8f}},
        {0x1300, {0x20, 0x21, 0x8f}},
        {0x8f21, {0x20, 0x0a, 0x1d}},
        {0x8f50, {0xa6, 0x20, 0xca, 0xbd, 0xdf, 0x8f, 0x8d, 0x9b, 0x0b, 0xbd, 0x9d,
                  0x8f, 0x8d, 0x49, 0x04, 0xbd, 0xbe, 0x8f, 0x8d, 0x9a, 0x0b}},
        {0x291b, {0xae, 0x6b, 0x07}},
        {0x302e, {0x8d, 0x31, 0x04}},
    };
    // Each patch is copied over the original bytes at its address, so hooked differs from ingame
    // only in these ranges.
    for (const auto& [address, bytes] : hooks) std::ranges::copy(bytes, hooked.begin() + address);
    // Pins that apply::detect_variant on this image reports 0, while the rule variant after
    // loading the module is expected to be 1.
    ASSERT_EQ(apply::detect_variant(hooked), 0);
    Module m = module_named("Hooked");
    // The module carries only the difference from the original to the hooked image, as a bps
    // patch.
    m.ingame_bps = bps::create(ingame, hooked);
    const auto o = load(install(m));
    ASSERT_TRUE(o.result) << o.result.error();
    EXPECT_EQ(rule_variant(), 1);
    // Loading the original must put the rule variant back to 0, not keep the module's 1.
    ASSERT_TRUE(load(std::nullopt).result);
    EXPECT_EQ(rule_variant(), 0);
}

TEST_F(LoadGame, AModuleThatChangesTheSoundRoutinesBytesPlaysTheOriginalRoutineOverItsData) {
    namespace lbl = testkit::sound_driver_labels;
    // The module makes its play entry jump into an endless loop and gives the lead tune a first
    // note of its own (12 instead of 10).
    Bytes image = ingame;
    // 0x4C is the 6502 absolute JMP, followed by the target's low and high bytes. Playing the
    // module's own code from play_entry would therefore jump to probe_spin.
    const Bytes spin{0x4c, morvi::lo(lbl::probe_spin), morvi::hi(lbl::probe_spin)};
    std::ranges::copy(spin, image.begin() + sound_driver::play_entry);
    image[lbl::tune_lead] = 12;
    Module m = module_named("Tune");
    m.ingame_bps = bps::create(ingame, image);
    const std::string id = install(m);
    // The original routine is decoded from the unmodified image before any module is loaded, as
    // the reference for the comparisons below.
    const auto original = sound_driver::decode(morvi::Mem64(ingame));

    // The SID after the init, the start of track 2 and one play call over the running data.
    const auto sid_after_one_frame = [](std::shared_ptr<const sound_driver::Code> code) {
        Driver d(data::game_data().ingame, std::move(code));
        // Runs init, then music_entry with A = 2 to start track 2, then a single play call. The
        // SID registers after that show the first note.
        d.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
        d.call(sound_driver::music_entry, 2, 0, 0, false);
        d.call(sound_driver::play_entry, 0, 0, 0, false);
        return d.sid;
    };
    const auto expect_original_routine = [&] {
        // The data is the module's image, jump included, yet the decoded code table must equal the
        // original's. The SID result from the active code must match a run with the original code
        // given explicitly.
        ASSERT_EQ(data::game_data().ingame, image);
        EXPECT_TRUE(std::ranges::equal(sound_driver::code()->table(), original->table()));
        const auto sid = sid_after_one_frame(nullptr);
        EXPECT_EQ(sid, sid_after_one_frame(original));
        EXPECT_EQ(sid[0], 0x6d) << "note 12 of the module's tune";
        EXPECT_EQ(sid[1], 0x10);
    };

    // Given at start: the module's data is the first the process puts in.
    data::clear_game_data();
    ASSERT_TRUE(load(id).result);
    expect_original_routine();
    // Chosen later, after the original game played its sound.
    ASSERT_TRUE(load(std::nullopt).result);
    EXPECT_EQ(sid_after_one_frame(nullptr)[0], 0xa2) << "note 10 of the original tune";
    ASSERT_TRUE(load(id).result);
    expect_original_routine();
}

TEST_F(LoadGame, MissingOriginalDataFailsAfterTellingOfTheModule) {
    const std::string id = install(module_named("Alpha"));
    // Without the original ingame data the module cannot be applied. The failure still prints the
    // module prefix and records no play.
    std::filesystem::remove(data / "ingame.bin");
    const auto o = load(id);
    ASSERT_FALSE(o.result);
    EXPECT_EQ(o.err.rfind("morvi-app: could not load the ROM module " + id + ": ", 0), 0u);
    EXPECT_TRUE(settings.last_played.empty());
}

}  // namespace
