// settings.conf: the per-key reading rules, the written layout and the round trip, and loading
// from the configuration folder.
#include "morvi/app/settings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "morvi/app/menu.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "test_files.hpp"

namespace {

// The exact text that a default Settings renders to: one comment line, then twenty-three "key =
// value" lines in a fixed order. A key whose text is empty is still written, as "key = " followed
// by a line feed.
constexpr std::string_view defaults_file =
    "# Dreamhop: settings.\n"
    "fullscreen = false\n"
    "volume = 10\n"
    "muted = false\n"
    "scaling = no_border\n"
    "widescreen = off\n"
    "crt = off\n"
    "winner = score\n"
    "display_50hz = auto\n"
    "music_volume = 10\n"
    "effects_volume = 10\n"
    "mode = original\n"
    "smooth_motion = true\n"
    "presentation = modern\n"
    "menu_sounds = soft\n"
    "update_check = auto\n"
    "last_update_check = 0\n"
    "update_seen = \n"
    "module = \n"
    "favorites = \n"
    "module_sort = popular\n"
    "last_played = \n"
    "progress = \n"
    "last_address = \n";

// Two valid module ids: sixteen lowercase hex digits each. They are used wherever a piece must
// pass the id check, as in favorites, last_played and progress.
constexpr const char* id_a = "0123456789abcdef";
constexpr const char* id_b = "fedcba9876543210";

using test_files::read_text;

}  // namespace

// Both directions are checked, so rendering and parsing agree on every default value.
TEST(SettingsFile, DefaultsWriteTheHeaderAndTwentyThreeLines) {
    EXPECT_EQ(Settings{}.render(), defaults_file);
    EXPECT_EQ(Settings::parse(defaults_file), Settings{});
}

// Lines that are not a known lowercase key followed by "=" are skipped without changing anything.
// This covers "#" comments, lines with no "=", "Volume" in another case, and " volume." with a dot
// after the key.
TEST(SettingsFile, FilesWithoutSettingLinesGiveTheDefaults) {
    for (std::string_view file : {"", "# only a comment\n# and another\n", "volume 3\nmuted\n",
                                  "# volume = 3\nVolume = 3\n volume. = 3\n"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Settings::parse(file), Settings{});
    }
}

// Spaces around the key and the value are trimmed, and a leading "+" and leading zeros are
// accepted. A later value that is refused (300, -1, empty, or one that overflows) leaves the
// earlier line's value in place; it is not clamped.
TEST(SettingsFile, VolumeValues) {
    struct Case {
        std::string_view file;
        int volume;
    };
    const Case cases[] = {
        {"volume=3", 3},
        {"  volume   =    3   ", 3},
        {"volume = +7", 7},
        {"volume = 99", 10},
        {"volume = 255", 10},
        {"volume = 300", 10},  // keeps the default
        {"volume = -1", 10},
        {"volume = ", 10},
        {"volume = +", 10},
        {"volume = 2\nvolume = 300", 2},  // keeps what the earlier line set
        {"volume = 2\nvolume = -1", 2},
        {"volume = 2\nvolume =", 2},
        {"volume = 2\nvolume = 0004", 4},
        {"volume = 2\nvolume = 99999999999999999999999", 2},
        {"volume = 3\r\nmusic_volume = 4\r\neffects_volume = 5\r\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Settings::parse(c.file).volume, c.volume);
    }
    // A "\r" before each line feed is dropped, so every key on a CRLF file reads, not only the
    // first.
    const auto crlf = Settings::parse("volume = 3\r\nmusic_volume = 4\r\neffects_volume = 5\r\n");
    EXPECT_EQ(crlf.music_volume, 4);
    EXPECT_EQ(crlf.effects_volume, 5);
}

// Taking a pointer to a member lets one helper check fields of any type. Words are case-sensitive.
// What a later refused line does depends on the key: for mode, winner, update_check and
// last_update_check it puts back the default, while for widescreen, scaling and menu_sounds it
// keeps what the earlier line set.
TEST(SettingsFile, WordValuesAndTheirFallbacks) {
    const auto check = [](std::string_view file, auto field, auto value) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Settings::parse(file).*field, value);
    };
    check("mode = Enhanced", &Settings::mode, PlayMode::Original);
    check("mode = enhanced", &Settings::mode, PlayMode::Enhanced);
    check("mode = enhanced\nmode = x", &Settings::mode, PlayMode::Original);
    check("crt = true", &Settings::crt, Crt::Off);
    check("crt = on", &Settings::crt, Crt::On);
    check("display_50hz = false", &Settings::display_50hz, Display50Hz::Auto);
    check("display_50hz = off", &Settings::display_50hz, Display50Hz::Off);
    check("winner = furthest", &Settings::winner, WinnerRule::Furthest);
    check("winner = furthest\nwinner = FURTHEST", &Settings::winner, WinnerRule::Score);
    check("update_check = OFF", &Settings::update_check, UpdateCheck::Auto);
    // update_check reads "no", "0" and "false" as Off, but not "OFF".
    check("update_check = no", &Settings::update_check, UpdateCheck::Off);
    check("update_check = 0", &Settings::update_check, UpdateCheck::Off);
    check("update_check = false", &Settings::update_check, UpdateCheck::Off);
    check("update_check = off\nupdate_check =", &Settings::update_check, UpdateCheck::Auto);
    // "view" and "fit" are older words that are still read, as On and Fill.
    check("widescreen = view", &Settings::widescreen, Widescreen::On);
    check("widescreen = on\nwidescreen = wide", &Settings::widescreen, Widescreen::On);
    check("scaling = fit", &Settings::scaling, ScalingMode::Fill);
    check("scaling = integer\nscaling = FILL", &Settings::scaling, ScalingMode::Integer);
    check("presentation = authentic", &Settings::presentation, Presentation::Authentic);
    check("menu_sounds = classic\nmenu_sounds = loud", &Settings::menu_sounds, MenuSounds::Classic);
    check("module_sort = last_played", &Settings::module_sort, ModuleSort::LastPlayed);
    check("fullscreen = true\nfullscreen = yes", &Settings::fullscreen, true);
    check("smooth_motion = false", &Settings::smooth_motion, false);
    // The full unsigned 64-bit range is accepted, with a "+" in front. 2^64 (18446744073709551616)
    // overflows and gives 0.
    check("last_update_check = +18446744073709551615", &Settings::last_update_check,
          std::uint64_t{18446744073709551615u});
    check("last_update_check = 5\nlast_update_check = soon", &Settings::last_update_check,
          std::uint64_t{0});
    check("last_update_check = 18446744073709551616", &Settings::last_update_check,
          std::uint64_t{0});
}

// Whatever word was read, render writes the current word for the value.
TEST(SettingsFile, OldWordsAreWrittenInTheirCurrentForm) {
    const auto s = Settings::parse("widescreen = view\nscaling = fit\n");
    const auto file = s.render();
    EXPECT_NE(file.find("\nwidescreen = on\n"), std::string::npos);
    EXPECT_NE(file.find("\nscaling = fill\n"), std::string::npos);
}

// module is cut to its first sixteen characters and keeps its case. update_seen loses its spaces
// and parentheses, and last_address loses its spaces.
TEST(SettingsFile, FilteredTexts) {
    const auto s = Settings::parse(
        "module = 0123456789ABCDEFa\n"
        "update_seen = v1.2 (beta)+x\n"
        "last_address = 10.0.0.1 : 47064\n");
    EXPECT_EQ(s.module, "0123456789ABCDEF");
    EXPECT_EQ(s.update_seen, "v1.2beta+x");
    EXPECT_EQ(s.last_address, "10.0.0.1:47064");
    // The caps: update_seen stops at 32 characters, and last_address at 21. "1111:2222:3333:4444:"
    // is 20 characters, so only the "5" of the fifth group is kept.
    const auto capped = Settings::parse("update_seen = " + std::string(40, 'a') +
                                        "\nlast_address = 1111:2222:3333:4444:5555:6666");
    EXPECT_EQ(capped.update_seen, std::string(32, 'a'));
    EXPECT_EQ(capped.last_address, "1111:2222:3333:4444:5");
}

// Pieces are split on commas and trimmed. "ORIGINAL", "xyz" and the empty piece after the last
// comma are dropped. The uppercase spelling of id_a does not add a second entry. The order of
// first appearance is kept.
TEST(SettingsFile, FavoritesKeepFirstOccurrencesOfValidIds) {
    const auto s = Settings::parse(std::string("favorites = ORIGINAL, ") + id_a +
                                   ",0123456789ABCDEF," + id_b + ",xyz,");
    const std::vector<std::string> ids{id_a, id_b};
    EXPECT_EQ(s.favorites, ids);
    // A later favorites line with nothing in it replaces the list with an empty one.
    EXPECT_TRUE(
        Settings::parse(std::string("favorites = ") + id_a + "\nfavorites =").favorites.empty());
}

// Each piece is "id:number". A later valid piece for an id replaces the earlier one, as id_b:5
// then id_b:7 gives 7. Refused pieces leave the map unchanged: an empty or negative number, an
// invalid or over-long id, or a piece with no colon.
TEST(SettingsFile, LastPlayedAndProgressMaps) {
    const auto s = Settings::parse(std::string("last_played = ") + id_b + ":5, " + id_a +
                                   ":9,original:3," + id_b + ":7,abc:1," + id_a + ":," + id_b +
                                   ":-2, " + id_a + "x:1,nocolon, ORIGINAL : + 4 \n" +
                                   "progress = original:4294967296," + id_a + ":4294967295\n");
    const std::map<std::string, std::uint64_t> played{{id_a, 9}, {"original", 3}, {id_b, 7}};
    // " + 4 " is not a number after trimming: the first "original" piece stays.
    EXPECT_EQ(s.last_played, played);
    // progress values are 32-bit, so 4294967296 is refused while 4294967295 is kept.
    const std::map<std::string, std::uint32_t> progress{{id_a, 4294967295u}};
    EXPECT_EQ(s.progress, progress);
    // last_played values are 64-bit and accept a trimmed "+": " +12 " reads as 12, and 4294967296
    // fits.
    EXPECT_EQ(Settings::parse("last_played = original: +12 ").last_played.at("original"), 12u);
    EXPECT_EQ(Settings::parse("last_played = original:4294967296").last_played.at("original"),
              4294967296u);
    // A later last_played line that yields no valid piece empties the map.
    EXPECT_TRUE(Settings::parse("last_played = original:1\nlast_played = x").last_played.empty());
}

// The id is trimmed, tab included, and hex letters are lowercased. "original" is matched without
// regard to case. A blank id, fifteen digits, or a non-hex "g" gives no value.
TEST(SettingsFile, NormalizeModuleId) {
    EXPECT_EQ(settings::normalize_module_id(" 0123456789ABCDEF\t"), id_a);
    EXPECT_EQ(settings::normalize_module_id("Original"), "original");
    EXPECT_FALSE(settings::normalize_module_id("  "));
    EXPECT_FALSE(settings::normalize_module_id("0123456789abcde"));
    EXPECT_FALSE(settings::normalize_module_id("0123456789abcdeg"));
}

// Every field is set away from its default. Round-tripping through render and parse must then give
// an equal record, including the largest 64-bit last_played value.
TEST(SettingsFile, AFullRecordRoundTrips) {
    Settings s;
    s.fullscreen = true;
    s.volume = 3;
    s.muted = true;
    s.scaling = ScalingMode::Fill;
    s.widescreen = Widescreen::On;
    s.crt = Crt::On;
    s.winner = WinnerRule::Furthest;
    s.display_50hz = Display50Hz::Off;
    s.music_volume = 0;
    s.effects_volume = 7;
    s.mode = PlayMode::Enhanced;
    s.smooth_motion = false;
    s.presentation = Presentation::Authentic;
    s.menu_sounds = MenuSounds::Classic;
    s.update_check = UpdateCheck::Off;
    s.last_update_check = 1765432100;
    s.update_seen = "v0.7.0-rc.1";
    s.module = "ABCdef0123456789";
    s.favorites = {id_b, id_a};
    s.module_sort = ModuleSort::Name;
    s.set_last_played(id_a, 17);
    s.set_last_played("original", 18446744073709551615u);
    // An empty id is refused, which is why the map holds two entries and not three.
    s.set_last_played("", 5);  // stores nothing
    s.progress = {{id_b, 33}, {"original", 12}};
    s.last_address = "::1";
    EXPECT_EQ(s.last_played.size(), 2u);
    EXPECT_EQ(Settings::parse(s.render()), s);
}

// Each failure gives the defaults: no path, a missing file, a directory, or a file that is not
// valid UTF-8. In the last case the valid "volume=1" line is lost too, because the stray 0xe9 byte
// refuses the whole file.
TEST(SettingsLoad, PathAndFileProblemsGiveTheDefaults) {
    testkit::TempDir dir;
    EXPECT_EQ(settings::load(std::nullopt), Settings{});
    EXPECT_EQ(settings::load(dir / "missing.conf"), Settings{});
    const std::vector<std::uint8_t> latin1{'v', 'o', 'l', 'u', 'm', 'e', '=', '1', '\n', 0xe9};
    ASSERT_TRUE(fileio::write_atomic(dir / "latin1.conf", latin1));
    EXPECT_EQ(settings::load(dir / "latin1.conf"), Settings{});
    EXPECT_EQ(settings::load(dir.path()), Settings{});  // a folder
}

// settings_path is built from XDG_CONFIG_HOME plus "morvi-native/settings.conf". save writes
// exactly the rendered text.
TEST(SettingsLoad, SaveAndLoadThroughTheConfigurationFolder) {
    testkit::TempDir dir;
    const testkit::EnvScope env{{{"XDG_CONFIG_HOME", dir.path().string()}}};
    const auto path = settings::settings_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, dir / "morvi-native" / "settings.conf");
    Settings s;
    s.volume = 4;
    s.progress["original"] = 9;
    ASSERT_TRUE(s.save(*path));  // creates the folder
    EXPECT_EQ(read_text(*path), s.render());
    EXPECT_EQ(settings::load(*path), s);
}

// A successful save leaves the menu's notice unset. A failed save sets the notice, if a menu is
// given, and prints one stderr line on each call.
TEST(SaveSettings, AFailedWriteIsToldAndShownInTheOpenMenu) {
    testkit::TempDir dir;
    const testkit::EnvScope env{{{"XDG_CONFIG_HOME", dir.path().string()}}};
    MenuState menu;
    Settings s;
    s.volume = 2;
    main::save_settings(s, &menu);
    EXPECT_EQ(settings::load(settings::settings_path()), s);
    EXPECT_FALSE(menu.notice);

    // A folder where the file should be cannot be replaced by the file.
    std::filesystem::remove(*settings::settings_path());
    // Putting a file inside the directory means the settings file cannot take the place of the
    // directory.
    std::filesystem::create_directories(*settings::settings_path() / "inside");
    testing::internal::CaptureStderr();
    main::save_settings(s, &menu);
    main::save_settings(s, nullptr);  // without a menu only the line
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(menu.notice, "COULD NOT SAVE THE SETTINGS");
    const std::string line =
        "morvi-app: could not save the settings to " + settings::settings_path()->string() + ": ";
    EXPECT_EQ(err.find(line), 0u);
    // The second call, made without a menu, still prints the line, so it appears a second time
    // after position 0.
    EXPECT_NE(err.find(line, 1), std::string::npos);

    // Without a configuration folder nothing happens.
    const testkit::EnvScope nowhere{
        {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}, {"APPDATA", std::nullopt}}};
    // With XDG_CONFIG_HOME, HOME and APPDATA all unset, save_settings writes nothing and sets no
    // notice.
    MenuState quiet;
    main::save_settings(s, &quiet);
    EXPECT_FALSE(quiet.notice);
}
