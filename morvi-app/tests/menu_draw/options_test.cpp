// The options screens as a player reads them: boxes and rows where the text grid puts them in
// both views, the value word or level of every setting, the greyed STYLE row, the note of the
// selected row with the update line, and rows that answer the inputs the way they are labelled.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "menu_draw/picture.hpp"
#include "morvi/app/bindings.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/menu_draw.hpp"
#include "morvi/app/scores.hpp"
#include "morvi/render/framebuffer.hpp"

namespace {

using namespace menu_test;
using screen_frame::empty;
using screen_frame::filled;

// A screen of the menu drawn into a fresh frame.
struct Drawn : MenuPicture {
    // The menu is drawn once, here, into fb through a context made of bindings, scores, the blink
    // phase and the view, with the third member left empty. The full frame and blink phase 0 are
    // the defaults.
    Drawn(const MenuState& menu, hints::Area view = hints::full_frame, unsigned blink = 0) {
        MenuDrawContext context{bindings, scores, std::nullopt, blink, view};
        menu_draw::draw_menu_frame(fb.view(), menu, context);
    }
};

// The text of a note as the caption reads back: the text, then blank cells to 34.
std::string note_cells(std::string note) {
    // resize both pads and cuts: a 13-character note gains 21 blanks, an empty one becomes 34
    // blanks, and anything longer than 34 loses its tail.
    note.resize(34, ' ');
    return note;
}

}  // namespace

// Cells turn into pixels as left = 8 * column + 32 and top = 8 * row + 36. pitch is the pixel step
// between rows.
struct LayoutCase {
    MenuScreen screen;
    hints::Area view;
    std::int64_t column, row, width;  // the box in cells
    std::int64_t pitch;
    std::vector<std::string> labels;
    std::string title;
};

// Every row of every screen is selected in turn, in both views. In the play-area view the three
// settings boxes move to column 2, width 36 and one row up, while OPTIONS keeps its column and
// width and moves one row up.
TEST(OptionsScreens, BoxesTitlesAndRowsInTheFullAndThePlayAreaView) {
    const std::vector<std::string> video{"FULLSCREEN",    "PICTURE SIZE", "WIDESCREEN",
                                         "SCREEN FILTER", "50 HZ MODE",   "SMOOTH MOTION",
                                         "BACK"};
    const std::vector<std::string> sound{"VOLUME", "MUSIC", "EFFECTS", "MENU SOUNDS", "BACK"};
    const std::vector<std::string> general{"WINNER RULE", "STYLE", "UPDATE CHECK",
                                           "CHECK FOR UPDATES", "BACK"};
    const std::vector<std::string> options{"VIDEO", "SOUND", "GENERAL", "BACK"};
    const LayoutCase cases[] = {
        {MenuScreen::Options, hints::full_frame, 6, 6, 28, 16, options, "OPTIONS"},
        {MenuScreen::Options, play_area, 6, 5, 28, 16, options, "OPTIONS"},
        {MenuScreen::Video, hints::full_frame, 1, 3, 38, 12, video, "VIDEO"},
        {MenuScreen::Video, play_area, 2, 2, 36, 12, video, "VIDEO"},
        {MenuScreen::Sound, hints::full_frame, 1, 4, 38, 16, sound, "SOUND"},
        {MenuScreen::Sound, play_area, 2, 3, 36, 16, sound, "SOUND"},
        {MenuScreen::General, hints::full_frame, 1, 4, 38, 16, general, "GENERAL"},
        {MenuScreen::General, play_area, 2, 3, 36, 16, general, "GENERAL"},
    };
    for (const auto& c : cases) {
        for (std::uint64_t selected = 0; selected < c.labels.size(); ++selected) {
            SCOPED_TRACE(testing::Message()
                         << c.title << " view width " << c.view.w << " selected " << selected);
            // The frame is drawn in blink phase 1, so the marker sits one pixel right of its
            // phase-0 place.
            const Drawn d(on_screen(c.screen, selected), c.view, 1);
            // For OPTIONS in the full view this gives left 80 and top 84, with labels at x 112 and
            // the first row at y 108.
            const std::int64_t left = 8 * c.column + 32;
            const std::int64_t top = 8 * c.row + 36;
            EXPECT_EQ(d.read(left, top, 1, light_blue), "\xE2\x94\x8C");
            EXPECT_EQ(d.read(left + 8 * c.width - 8, top, 1, light_blue), "\xE2\x94\x90");
            // OPTIONS has 7 characters in 28 cells, so it starts at 80 + (224 - 56) / 2 = 164.
            const auto title_x =
                left + (8 * c.width - 8 * static_cast<std::int64_t>(c.title.size())) / 2;
            EXPECT_EQ(d.find(top + 8, c.title, black), title_x);
            for (std::size_t i = 0; i < c.labels.size(); ++i) {
                // Rows start three text rows below the box top and step by pitch. VIDEO packs its
                // seven rows 12 pixels apart; the others use 16.
                const std::int64_t y = top + 24 + c.pitch * static_cast<std::int64_t>(i);
                const bool on = i == selected;
                EXPECT_EQ(d.find(y, c.labels[i], on ? black : white), left + 32) << c.labels[i];
            }
            // The bar spans the inner cells; the marker stands two cells in, a pixel to the
            // right in the odd blink phase.
            const std::int64_t y = top + 24 + c.pitch * static_cast<std::int64_t>(selected);
            // The bar runs from the first column of the second cell to the last pixel of the
            // next-to-last cell, and from one pixel above the text down to y + 8. The two NE
            // checks show it stops there. For OPTIONS that is x 88 to 295.
            EXPECT_EQ(d.at(left + 8, y - 1), yellow);
            EXPECT_EQ(d.at(left + 8 * c.width - 9, y + 8), yellow);
            EXPECT_NE(d.at(left + 7, y + 8), yellow);
            EXPECT_NE(d.at(left + 8 * c.width - 8, y - 1), yellow);
            // The marker is at left + 17: two cells in, plus the pixel of blink phase 1.
            EXPECT_EQ(d.read(left + 17, y, 1, black), marker);
        }
    }
}

// set changes only the settings the case is about, and row is the setting's index on its screen.
struct ValueCase {
    MenuScreen screen;
    std::function<void(Settings&)> set;
    std::uint64_t row;
    std::string word;
};

TEST(OptionsScreens, ValueWordsFollowTheSettings) {
    using S = MenuScreen;
    const ValueCase cases[] = {
        {S::Video, [](Settings& s) { s.fullscreen = false; }, 0, "OFF"},
        {S::Video, [](Settings& s) { s.fullscreen = true; }, 0, "ON"},
        {S::Video, [](Settings& s) { s.scaling = ScalingMode::Integer; }, 1, "WITH BORDER"},
        {S::Video, [](Settings& s) { s.scaling = ScalingMode::NoBorder; }, 1, "NO BORDER"},
        {S::Video, [](Settings& s) { s.scaling = ScalingMode::Fill; }, 1, "FILL SCREEN"},
        {S::Video, [](Settings& s) { s.widescreen = Widescreen::On; }, 2, "ON"},
        {S::Video, [](Settings& s) { s.widescreen = Widescreen::Off; }, 2, "OFF"},
        {S::Video, [](Settings& s) { s.crt = Crt::Off; }, 3, "SHARP"},
        {S::Video, [](Settings& s) { s.crt = Crt::On; }, 3, "CRT TV"},
        {S::Video, [](Settings& s) { s.display_50hz = Display50Hz::Off; }, 4, "OFF"},
        {S::Video, [](Settings& s) { s.display_50hz = Display50Hz::Auto; }, 4, "AUTO"},
        {S::Video,
         [](Settings& s) {
             s.smooth_motion = true;
             s.mode = PlayMode::Enhanced;
         },
         5, "ON"},
        // Smooth motion in the original mode is not what the row offers.
        {S::Video,
         [](Settings& s) {
             s.smooth_motion = true;
             s.mode = PlayMode::Original;
         },
         5, "OFF"},
        {S::Video,
         [](Settings& s) {
             s.smooth_motion = false;
             s.mode = PlayMode::Enhanced;
         },
         5, "OFF"},
        {S::Sound,
         [](Settings& s) {
             s.muted = true;
             s.volume = 7;
         },
         0, "MUTED"},
        {S::Sound, [](Settings& s) { s.menu_sounds = MenuSounds::Off; }, 3, "OFF"},
        {S::Sound, [](Settings& s) { s.menu_sounds = MenuSounds::Soft; }, 3, "SOFT"},
        {S::Sound, [](Settings& s) { s.menu_sounds = MenuSounds::Classic; }, 3, "CLASSIC"},
        {S::General, [](Settings& s) { s.winner = WinnerRule::Score; }, 0, "SCORE"},
        {S::General, [](Settings& s) { s.winner = WinnerRule::Furthest; }, 0, "FURTHEST"},
        {S::General, [](Settings& s) { s.presentation = Presentation::Modern; }, 1, "MODERN"},
        {S::General, [](Settings& s) { s.presentation = Presentation::Authentic; }, 1, "AUTHENTIC"},
        {S::General, [](Settings& s) { s.update_check = UpdateCheck::Off; }, 2, "OFF"},
        {S::General, [](Settings& s) { s.update_check = UpdateCheck::Auto; }, 2, "ON START"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "screen " << int(c.screen) << " row " << c.row << " " << c.word);
        // Selection 99 is past every row, so no row has the selected look and every value reads in
        // cyan.
        auto menu = on_screen(c.screen, 99);  // no row selected
        c.set(menu.settings);
        const Drawn d(menu);
        // These are the same row positions as in the full view of the layout test: VIDEO from y 84
        // every 12 pixels, SOUND and GENERAL from 92 every 16.
        const std::int64_t first_y = c.screen == S::Video ? 84 : 92;
        const std::int64_t pitch = c.screen == S::Video ? 12 : 16;
        const std::int64_t y = first_y + pitch * static_cast<std::int64_t>(c.row);
        // The field of 14 cells starts at column 22; the word is centred in it.
        const auto n = static_cast<std::int64_t>(c.word.size());
        // The 14-cell field starts at x 208, and the word moves in by whole cells. ON has 2
        // characters and starts at 208 + 8 * 6 = 256; WITH BORDER has 11 and starts at 216.
        EXPECT_EQ(d.find(y, c.word, cyan), 208 + 8 * ((14 - n) / 2));
        // The glyph in cell 21 at x 200 and the marker in cell 36 at x 320 flank every value,
        // whatever its length.
        EXPECT_EQ(d.read(200, y, 1, light_blue), "\xE2\x97\x80");
        EXPECT_EQ(d.read(320, y, 1, light_blue), marker);
    }
}

// Selection 4 is BACK, so the three level rows are unselected. Each level is ten cells from x 224,
// and level k fills the first k.
TEST(OptionsScreens, LevelsShowTheirStepsAndMutingTurnsVolumeIntoAWord) {
    struct Case {
        std::uint8_t volume, music, effects;
        bool muted;
    };
    for (const auto& c : {Case{0, 10, 3, false}, Case{10, 0, 10, false}, Case{4, 7, 1, true}}) {
        SCOPED_TRACE(testing::Message() << int(c.volume) << " " << int(c.music) << " "
                                        << int(c.effects) << " muted " << c.muted);
        auto menu = on_screen(MenuScreen::Sound, 4);
        menu.settings.volume = c.volume;
        menu.settings.music_volume = c.music;
        menu.settings.effects_volume = c.effects;
        menu.settings.muted = c.muted;
        const Drawn d(menu);
        // steps builds the ten cells as they read back in one colour: the on text for the first
        // level cells and the off text after them. Level 0 gives all off and level 10 all on.
        const auto steps = [](std::uint8_t level, const std::string& on, const std::string& off) {
            std::string cells;
            for (int k = 0; k < 10; ++k) cells += k < level ? on : off;
            return cells;
        };
        std::vector<std::pair<std::uint8_t, std::int64_t>> rows{{c.music, 108}, {c.effects, 124}};
        // When muted, the volume row shows a word instead of steps, so its steps are left out of
        // this check.
        if (!c.muted) rows.insert(rows.begin(), {c.volume, 92});
        for (const auto& [level, y] : rows) {
            // The ten cells run from x 224; filled ones are yellow, the rest grey.
            EXPECT_EQ(d.read(224, y, 10, yellow), steps(level, filled, " "));
            EXPECT_EQ(d.read(224, y, 10, grey), steps(level, " ", empty));
        }
        if (c.muted) {
            // MUTED has 5 characters and is centred in the same 14-cell field, at 208 + 8 * 4 =
            // 240. No grey steps remain on its row.
            EXPECT_EQ(d.find(92, "MUTED", cyan), 240);
            EXPECT_EQ(d.read(224, 92, 10, grey), std::string(10, ' '));
        }
    }
    // Selected, the filled steps turn black and the empty ones dark grey.
    auto menu = on_screen(MenuScreen::Sound, 1);
    // Music is row 1, at y 108. With level 2 on the selected row, only two filled cells read back
    // in black.
    menu.settings.music_volume = 2;
    const Drawn d(menu);
    EXPECT_EQ(d.read(224, 108, 10, black), filled + filled + "        ");
    std::string dark_cells = "  ";
    for (int k = 2; k < 10; ++k) dark_cells += empty;
    // Read in dark grey, the two filled cells come back blank and the other eight as the empty
    // step.
    EXPECT_EQ(d.read(224, 108, 10, 0xFF4A4A4A), dark_cells);
}

// STYLE is greyed only while MODERN is set and availability is 1 or 2. With AUTHENTIC already set
// it is never greyed.
TEST(OptionsScreens, StyleIsGreyedWhileAuthenticCannotBeChosen) {
    struct Case {
        Presentation presentation;
        std::uint8_t availability;
        bool greyed;
    };
    const Case cases[] = {
        {Presentation::Modern, 0, false},    {Presentation::Modern, 1, true},
        {Presentation::Modern, 2, true},     {Presentation::Authentic, 1, false},
        {Presentation::Authentic, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "presentation " << int(c.presentation)
                                        << " availability " << int(c.availability));
        // Selection 0 keeps the cursor off STYLE, which is row 1 at y 108, for the first draw.
        auto menu = on_screen(MenuScreen::General, 0);
        menu.settings.presentation = c.presentation;
        menu.authentic = c.availability;
        const std::string word = c.presentation == Presentation::Modern ? "MODERN" : "AUTHENTIC";
        {
            const Drawn d(menu);
            EXPECT_EQ(d.find(108, "STYLE", c.greyed ? grey : white), 72);
            // Only the word's presence is checked, since its position depends on its length.
            EXPECT_TRUE(d.find(108, word, c.greyed ? grey : cyan).has_value());
            EXPECT_EQ(d.read(200, 108, 1, c.greyed ? grey : light_blue), "\xE2\x97\x80");
        }
        // Under the cursor the row takes the selected look in every case.
        menu.selection = 1;
        // Under the cursor the row is black on the bar whether greyed or not. The bar's first
        // pixel is at x 48, one cell right of the box edge at 40, and at y 107.
        const Drawn d(menu);
        EXPECT_EQ(d.find(108, "STYLE", black), 72);
        EXPECT_TRUE(d.find(108, word, black).has_value());
        EXPECT_EQ(d.at(48, 107), yellow);
    }
}

// set may change the settings or the availability. note is the expected caption, empty when the
// row has none.
struct NoteCase {
    MenuScreen screen;
    std::uint64_t selection;
    std::function<void(MenuState&)> set;
    std::string note;
};

// Notes depend on the row and often on its current value. PICTURE SIZE, WIDESCREEN, 50 HZ MODE,
// MENU SOUNDS and UPDATE CHECK each have no note for one of their values, and the note of STYLE
// follows the availability and the presentation.
TEST(OptionsScreens, TheRuleCarriesTheNoteOfTheSelectedRow) {
    using S = MenuScreen;
    const auto none = [](MenuState&) {};
    const NoteCase cases[] = {
        {S::Video, 0, none, "SHORTCUT: F11"},
        {S::Video, 1, [](MenuState& m) { m.settings.scaling = ScalingMode::Integer; }, ""},
        {S::Video, 1, [](MenuState& m) { m.settings.scaling = ScalingMode::NoBorder; },
         "BIGGER, SHARP PIXELS"},
        {S::Video, 1, [](MenuState& m) { m.settings.scaling = ScalingMode::Fill; },
         "SOFTER PIXELS"},
        {S::Video, 2, [](MenuState& m) { m.settings.widescreen = Widescreen::On; },
         "CHANGES HOW THE GAME PLAYS"},
        {S::Video, 2, [](MenuState& m) { m.settings.widescreen = Widescreen::Off; }, ""},
        {S::Video, 3, none, ""},
        {S::Video, 4, [](MenuState& m) { m.settings.display_50hz = Display50Hz::Auto; },
         "IN FULLSCREEN, IF THE SCREEN CAN"},
        {S::Video, 4, [](MenuState& m) { m.settings.display_50hz = Display50Hz::Off; }, ""},
        {S::Video, 5, none, "FOR 60 HZ AND FASTER SCREENS"},
        {S::Video, 6, none, ""},
        {S::Video, 40, none, ""},  // past the last row: BACK's note, which is none
        {S::Sound, 0, none, "SHORTCUT: M"},
        {S::Sound, 1,
         [](MenuState& m) {
             m.settings.music_volume = 10;
             m.settings.effects_volume = 9;
         },
         "MUSIC AND EFFECTS PLAY APART"},
        {S::Sound, 2,
         [](MenuState& m) {
             m.settings.music_volume = 10;
             m.settings.effects_volume = 10;
         },
         "BOTH FULL: THE ORIGINAL SOUND"},
        {S::Sound, 3, [](MenuState& m) { m.settings.menu_sounds = MenuSounds::Off; }, ""},
        {S::Sound, 3, [](MenuState& m) { m.settings.menu_sounds = MenuSounds::Soft; },
         "QUIET TICKS"},
        {S::Sound, 3, [](MenuState& m) { m.settings.menu_sounds = MenuSounds::Classic; },
         "SOUNDS FROM THE GAME"},
        {S::Sound, 4, none, ""},
        {S::General, 0, [](MenuState& m) { m.settings.winner = WinnerRule::Score; },
         "2 PLAYERS: HIGHER SCORE WINS"},
        {S::General, 0, [](MenuState& m) { m.settings.winner = WinnerRule::Furthest; },
         "2 PLAYERS: FURTHEST STAGE WINS"},
        {S::General, 1, [](MenuState& m) { m.authentic = 0; }, "AUTHENTIC: LIKE THE C64"},
        {S::General, 1, [](MenuState& m) { m.authentic = 1; }, "AUTHENTIC NEEDS THE DISK: SELECT"},
        {S::General, 1, [](MenuState& m) { m.authentic = 2; }, "NOT WITH A ROM MODULE"},
        {S::General, 1,
         [](MenuState& m) {
             // Availability 2 with AUTHENTIC already set gives the style's own description instead
             // of NOT WITH A ROM MODULE.
             m.authentic = 2;
             m.settings.presentation = Presentation::Authentic;
         },
         "LIKE THE C64, NO MENUS"},
        {S::General, 2, [](MenuState& m) { m.settings.update_check = UpdateCheck::Auto; },
         "CHECKS ONLINE AT EVERY START"},
        {S::General, 2, [](MenuState& m) { m.settings.update_check = UpdateCheck::Off; }, ""},
        {S::General, 4, none, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << int(c.screen) << " selection "
                                        << c.selection << " note '" << c.note << "'");
        auto menu = on_screen(c.screen, c.selection);
        c.set(menu);
        const Drawn d(menu);
        // The divider is on row 17 on all three screens and the note one row below it.
        EXPECT_EQ(d.read(40, 172, 1, light_blue), left_tee);
        EXPECT_EQ(d.read(336, 172, 1, light_blue), "\xE2\x94\xA4");
        // The note is read as 34 cells from x 56, so a row without a note must read as 34 blanks.
        EXPECT_EQ(d.read(56, 180, 34, grey), note_cells(c.note));
    }
}

// Selection 3 puts the cursor on CHECK FOR UPDATES, whose note is the update line. The full view
// keeps 34 characters and the play area 32: UPDATE FAILED - NO RELEASE ADDRESS has exactly 34 and
// loses its last two letters in the play area.
TEST(OptionsScreens, CheckForUpdatesShowsTheUpdateLineCutToItsRoom) {
    namespace us = update_status;
    const std::string long_reason = "THE SERVER ANSWERED WITH AN ERROR";
    struct Case {
        UpdateStatus status;
        std::string full, play;
    };
    const Case cases[] = {
        {us::None{}, "", ""},
        {us::Checking{}, "CHECKING FOR UPDATES...", "CHECKING FOR UPDATES..."},
        {us::UpToDate{}, "UP TO DATE (V0.6.1)", "UP TO DATE (V0.6.1)"},
        {us::NewVersion{"0.7.2"}, "SELECT TO UPDATE TO 0.7.2", "SELECT TO UPDATE TO 0.7.2"},
        {us::Updating{}, "UPDATING...", "UPDATING..."},
        {us::Updated{}, "UPDATED - RESTART THE GAME", "UPDATED - RESTART THE GAME"},
        {us::PageOpened{}, "DOWNLOAD PAGE OPENED", "DOWNLOAD PAGE OPENED"},
        {us::Failed{"NO CONNECTION"}, "UPDATE FAILED - NO CONNECTION",
         "UPDATE FAILED - NO CONNECTION"},
        {us::Failed{"NO RELEASE ADDRESS"}, "UPDATE FAILED - NO RELEASE ADDRESS",
         "UPDATE FAILED - NO RELEASE ADDRE"},
        {us::Failed{long_reason}, "UPDATE FAILED - THE SERVER ANSWERE",
         "UPDATE FAILED - THE SERVER ANSWE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        auto menu = on_screen(MenuScreen::General, 3);
        menu.update_status = c.status;
        const Drawn full(menu);
        // Because note_cells pads to 34, an empty status reads back as blank cells.
        EXPECT_EQ(full.read(56, 180, 34, grey), note_cells(c.full));
        // In the play area the box sits at column 2, row 3, and the line keeps 32 characters.
        const Drawn play(menu, play_area);
        // The line starts two cells in from the box edge at x 48, so at x 64, on y 172. Reading 34
        // cells shows the two past the 32-character cut as blank.
        EXPECT_EQ(play.read(64, 172, 34, grey), note_cells(c.play));
        // The rule sits one text row above the note, at y 164.
        EXPECT_EQ(play.read(48, 164, 1, light_blue), left_tee);
    }
}

// set defaults to doing nothing, so only the cases that depend on availability or update status
// give one.
struct RequestCase {
    MenuScreen screen;
    std::uint64_t row;
    std::string label;
    MenuInput input;
    MenuAction action;
    std::function<void(MenuState&)> set = [](MenuState&) {};
};

// Each drawn row answers with the request that its label stands for.
TEST(OptionsScreens, RowsAnswerTheRequestsOfTheirLabels) {
    using S = MenuScreen;
    using In = MenuInput;
    using CS = menu_action::ChangeSetting;
    namespace act = menu_action;
    namespace id = setting_id;
    // Both helpers return a setter that holds its value by copy, so each case carries its own
    // availability or status.
    const auto availability = [](std::uint8_t a) { return [a](MenuState& m) { m.authentic = a; }; };
    const auto status = [](UpdateStatus s) { return [s](MenuState& m) { m.update_status = s; }; };
    // The answer of STYLE follows availability: 0 changes the setting, 1 asks for the disk on
    // Select and ignores Left, and 2 ignores input. CHECK FOR UPDATES starts a check when there is
    // no status or after a failure, installs when a new version is known, and does nothing while
    // updating.
    const RequestCase cases[] = {
        {S::Video, 0, "FULLSCREEN", In::Left, CS{id::fullscreen, 0}},
        {S::Video, 0, "FULLSCREEN", In::Select, CS{id::fullscreen, 0}},
        {S::Video, 1, "PICTURE SIZE", In::Left, CS{id::scaling, 0}},
        {S::Video, 1, "PICTURE SIZE", In::Right, CS{id::scaling, 1}},
        {S::Video, 2, "WIDESCREEN", In::Left, CS{id::widescreen, 0}},
        {S::Video, 2, "WIDESCREEN", In::Select, CS{id::widescreen, 1}},
        {S::Video, 3, "SCREEN FILTER", In::Right, CS{id::crt, 0}},
        {S::Video, 4, "50 HZ MODE", In::Left, CS{id::display_50hz, 0}},
        {S::Video, 5, "SMOOTH MOTION", In::Right, CS{id::smooth_motion, 0}},
        {S::Sound, 0, "VOLUME", In::Left, CS{id::volume_down, 0}},
        {S::Sound, 0, "VOLUME", In::Right, CS{id::volume_up, 0}},
        {S::Sound, 1, "MUSIC", In::Left, CS{id::music_down, 0}},
        {S::Sound, 1, "MUSIC", In::Right, CS{id::music_up, 0}},
        {S::Sound, 2, "EFFECTS", In::Left, CS{id::effects_down, 0}},
        {S::Sound, 2, "EFFECTS", In::Select, CS{id::effects_up, 0}},
        {S::Sound, 3, "MENU SOUNDS", In::Left, CS{id::menu_sounds, 0}},
        {S::Sound, 3, "MENU SOUNDS", In::Right, CS{id::menu_sounds, 1}},
        {S::General, 0, "WINNER RULE", In::Left, CS{id::winner, 0}},
        {S::General, 1, "STYLE", In::Right, CS{id::presentation, 0}, availability(0)},
        {S::General, 1, "STYLE", In::Select, act::GiveDiskForAuthentic{}, availability(1)},
        {S::General, 1, "STYLE", In::Left, act::None{}, availability(1)},
        {S::General, 1, "STYLE", In::Select, act::None{}, availability(2)},
        {S::General, 2, "UPDATE CHECK", In::Right, CS{id::update_check, 0}},
        {S::General, 3, "CHECK FOR UPDATES", In::Select, act::CheckForUpdates{},
         status(update_status::None{})},
        {S::General, 3, "CHECK FOR UPDATES", In::Select, act::CheckForUpdates{},
         status(update_status::Failed{"NO CONNECTION"})},
        {S::General, 3, "CHECK FOR UPDATES", In::Select, act::InstallUpdate{},
         status(update_status::NewVersion{"0.7.2"})},
        {S::General, 3, "CHECK FOR UPDATES", In::Select, act::None{},
         status(update_status::Updating{})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label << " input " << int(c.input));
        auto menu = on_screen(c.screen, c.row);
        c.set(menu);
        const Drawn d(menu);
        // Before any input, the row under the cursor must show the case's label in black at x 72.
        // This ties the answer to what is drawn.
        const std::int64_t y = c.screen == S::Video ? 84 + 12 * static_cast<std::int64_t>(c.row)
                                                    : 92 + 16 * static_cast<std::int64_t>(c.row);
        EXPECT_EQ(d.find(y, c.label, black), 72);
        Bindings bindings;
        // A fresh default Bindings is passed for each input.
        EXPECT_EQ(menu.input(c.input, bindings), c.action);
    }
    // BACK on each page, and Back anywhere, return to OPTIONS on the page's own row, which
    // is drawn there under that label.
    const std::pair<S, std::uint64_t> pages[] = {{S::Video, 6}, {S::Sound, 4}, {S::General, 4}};
    const std::string names[] = {"VIDEO", "SOUND", "GENERAL"};
    for (std::size_t p = 0; p < 3; ++p) {
        auto menu = on_screen(pages[p].first, pages[p].second);
        Bindings bindings;
        // Select on BACK is expected to switch to OPTIONS. ASSERT stops the case if it does not,
        // since the drawing below would then check the wrong screen.
        menu.input(In::Select, bindings);
        ASSERT_EQ(menu.screen, S::Options);
        const Drawn d(menu);
        // OPTIONS rows start at y 108, every 16 pixels, with labels at x 112. Returning from SOUND
        // is expected to leave selection 1, with SOUND black at y 124.
        EXPECT_EQ(d.find(108 + 16 * static_cast<std::int64_t>(menu.selection), names[p], black),
                  112);
    }
}

// No checks here. The saved pictures show selected rows, FILL SCREEN, the play-area view, muting,
// a long failure reason and STYLE with availability 2 and 1.
TEST(OptionsScreens, PicturesForAPersonToLookAt) {
    auto options = on_screen(MenuScreen::Options, 1);
    Drawn(options).save("menu_options");
    auto video = on_screen(MenuScreen::Video, 1);
    video.settings.scaling = ScalingMode::Fill;
    Drawn(video).save("menu_video");
    Drawn(video, play_area, 1).save("menu_video_play_area");
    auto sound = on_screen(MenuScreen::Sound, 2);
    sound.settings.volume = 6;
    sound.settings.effects_volume = 4;
    sound.sound_device = false;
    Drawn(sound).save("menu_sound");
    sound.settings.muted = true;
    sound.selection = 0;
    Drawn(sound, play_area).save("menu_sound_muted_play_area");
    auto general = on_screen(MenuScreen::General, 3);
    general.authentic = 2;
    general.update_status = update_status::Failed{"THE SERVER ANSWERED WITH AN ERROR"};
    Drawn(general).save("menu_general");
    general.selection = 1;
    general.authentic = 1;
    Drawn(general, play_area).save("menu_general_play_area");
}
