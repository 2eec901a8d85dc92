// The controls screens as a player reads them: CONTROLS with the controller's name, the tables
// of key caps and controller glyphs with the selected slot framed, and the box that waits for
// the input to bind, in the full and the play-area view.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "menu_draw/picture.hpp"
#include "morvi/app/bindings.hpp"
#include "morvi/app/hints.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/menu_draw.hpp"
#include "morvi/app/scores.hpp"
#include "morvi/render/framebuffer.hpp"

namespace {

using namespace menu_test;

// A keycode whose key SDL gives no name.
constexpr std::int32_t nameless_key = SDLK_SCANCODE_MASK | 1;

struct Drawn : MenuPicture {
    Drawn(const MenuState& menu, const Bindings& shown,
          std::optional<std::string> pad_name = std::nullopt, hints::Area view = hints::full_frame,
          ControllerFamily family = ControllerFamily::Xbox, unsigned blink = 0) {
        MenuDrawContext context{shown, scores, std::move(pad_name), blink, view};
        context.pad_family = family;
        menu_draw::draw_menu_frame(fb.view(), menu, context);
    }
};

// The bounding box of the pixels that are not `background` in a rectangle.
struct Extent {
    std::int64_t left = 999, top = 999, right = -1, bottom = -1;
    bool operator==(const Extent&) const = default;
};
Extent extent(const Drawn& d, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
              std::uint32_t background) {
    Extent e;
    for (std::int64_t py = y; py < y + h; ++py) {
        for (std::int64_t px = x; px < x + w; ++px) {
            if (d.at(px, py) == background) continue;
            e = {std::min(e.left, px), std::min(e.top, py), std::max(e.right, px),
                 std::max(e.bottom, py)};
        }
    }
    return e;
}

std::string padded(std::string text, std::size_t cells) {
    text.resize(cells, ' ');
    return text;
}

}  // namespace

TEST(ControlsScreen, RowsAndTheControllerCaptionUnderTheRule) {
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    struct Case {
        std::optional<std::string> pad_name;
        std::string full, play;
    };
    const Case cases[] = {
        {std::nullopt, "NO CONTROLLER CONNECTED", "NO CONTROLLER CONNECTED"},
        {"Xbox Wireless Controller", "XBOX WIRELESS CONTROLLER", "XBOX WIRELESS CONTROLLER"},
        // The full upper-case mapping makes two letters of one.
        {"Straße Pad", "STRASSE PAD", "STRASSE PAD"},
        {"Pad\xE2\x84\xA2 2", "PAD? 2", "PAD? 2"},
        {forty, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
    };
    Bindings bindings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        for (std::uint64_t selected = 0; selected < 3; ++selected) {
            const Drawn full(on_screen(MenuScreen::Controls, selected), bindings, c.pad_name);
            EXPECT_EQ(full.find(92, "CONTROLS", black), 160);
            const char* rows[] = {"KEYBOARD", "CONTROLLER", "BACK"};
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(full.find(108 + 16 * static_cast<std::int64_t>(i), rows[i],
                                    i == selected ? black : white),
                          72);
            }
            const std::int64_t y = 108 + 16 * static_cast<std::int64_t>(selected);
            EXPECT_EQ(full.read(56, y, 1, black), marker);
            EXPECT_EQ(full.at(48, y - 1), yellow);
            EXPECT_EQ(full.at(335, y + 8), yellow);
            // The divider on row 15, the caption one row below it.
            EXPECT_EQ(full.read(40, 156, 1, light_blue), left_tee);
            EXPECT_EQ(full.read(336, 156, 1, light_blue), right_tee);
            EXPECT_EQ(full.read(56, 164, 35, grey), padded(c.full, 35));
        }
        // The play area: the box at column 2, row 5, 36 cells wide.
        const Drawn play(on_screen(MenuScreen::Controls, 1), bindings, c.pad_name, play_area);
        EXPECT_EQ(play.find(116, "CONTROLLER", black), 80);
        EXPECT_EQ(play.read(48, 148, 1, light_blue), left_tee);
        EXPECT_EQ(play.read(64, 156, 33, grey), padded(c.play, 33));
    }
}

TEST(BindingsScreen, TitleCaptionSlotHeadersDividerAndRowsInBothViews) {
    struct Case {
        MenuScreen screen;
        hints::Area view;
        std::int64_t left, top;  // pixel corner of the box
        std::string title;
    };
    const Case cases[] = {
        {MenuScreen::Keyboard, hints::full_frame, 40, 52, "KEYBOARD"},
        {MenuScreen::Controller, hints::full_frame, 40, 52, "CONTROLLER"},
        {MenuScreen::Keyboard, play_area, 48, 44, "KEYBOARD"},
        {MenuScreen::Controller, play_area, 48, 44, "CONTROLLER"},
    };
    const char* labels[] = {"LEFT", "RIGHT", "DUCK", "JUMP", "FIRE", "ITEM", "RESET TO DEFAULTS",
                            "BACK"};
    const Bindings bindings;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.title << " view width " << c.view.w);
        const std::int64_t width = c.view.is_full_frame() ? 38 : 36;
        const Drawn d(on_screen(c.screen, 7), bindings, "Pad", c.view);
        EXPECT_EQ(d.find(c.top + 8, c.title, black),
                  c.left + 4 * (width - static_cast<std::int64_t>(c.title.size())));
        // Only CONTROLLER names the controller, centred on the box.
        EXPECT_EQ(d.find(c.top + 24, "PAD", grey), c.screen == MenuScreen::Controller
                                                       ? std::optional<std::int64_t>(180)
                                                       : std::nullopt);
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(d.read(c.left + 88 + 66 * s, c.top + 40, 6, grey),
                      "SLOT " + std::to_string(s + 1));
        }
        EXPECT_EQ(d.read(c.left, c.top + 48, 2, light_blue), left_tee + "\xE2\x94\x80");
        EXPECT_EQ(d.read(c.left + 8 * width - 8, c.top + 48, 1, light_blue), right_tee);
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(d.find(c.top + 56 + 12 * static_cast<std::int64_t>(i), labels[i],
                             i == 7 ? black : white),
                      c.left + 32);
        }
    }
    // The full view's rows are 12 pixels apart from 108: RESET TO DEFAULTS at 180, BACK at 192.
    const Drawn d(on_screen(MenuScreen::Keyboard, 6), bindings);
    EXPECT_EQ(d.find(180, "RESET TO DEFAULTS", black), 72);
    EXPECT_EQ(d.find(192, "BACK", white), 72);
}

TEST(BindingsScreen, TheSelectedSlotIsFramedAndTheActionBarEndsAtTheSlots) {
    const Bindings bindings;
    for (std::uint64_t slot = 0; slot < 3; ++slot) {
        for (unsigned blink : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "slot " << slot << " blink " << blink);
            const Drawn d(on_screen(MenuScreen::Controller, 2, slot), bindings, std::nullopt,
                          hints::full_frame, ControllerFamily::Xbox, blink);
            const std::int64_t y = 132;  // DUCK
            EXPECT_EQ(d.find(y, "DUCK", black), 72);
            EXPECT_EQ(d.read(56 + blink, y, 1, black), marker);
            EXPECT_EQ(d.at(48, y - 1), yellow);
            EXPECT_EQ(d.at(119, y + 8), yellow);
            EXPECT_NE(d.at(47, y + 3), yellow);
            for (std::int64_t s = 0; s < 3; ++s) {
                const std::int64_t x = 120 + 66 * s;
                const bool framed = s == static_cast<std::int64_t>(slot);
                for (const auto& [px, py] : {std::pair{x - 1, y - 2}, std::pair{x + 64, y + 9},
                                             std::pair{x + 20, y - 2}, std::pair{x + 64, y + 4}}) {
                    EXPECT_EQ(d.at(px, py) == yellow, framed) << s << " at " << px << "," << py;
                }
                EXPECT_EQ(d.at(x, y - 1), black);
                EXPECT_EQ(d.at(x + 63, y + 8), black);
            }
            // The other action rows have neither a bar nor a frame.
            EXPECT_NE(d.at(48, 119), yellow);
            EXPECT_NE(d.at(119, 143), yellow);
        }
    }
    // On RESET TO DEFAULTS and BACK the bar spans the box and no slot is framed.
    for (std::uint64_t row : {6u, 7u}) {
        const Drawn d(on_screen(MenuScreen::Keyboard, row, 1), bindings);
        const std::int64_t y = 108 + 12 * static_cast<std::int64_t>(row);
        EXPECT_EQ(d.at(48, y - 1), yellow);
        EXPECT_EQ(d.at(335, y + 8), yellow);
        for (std::int64_t i = 0; i < 6; ++i) {
            for (std::int64_t s = 0; s < 3; ++s) {
                EXPECT_NE(d.at(119 + 66 * s, 108 + 12 * i), yellow);
            }
        }
    }
}

// Every label, "RIGHT" the longest, ends a cell before its bar does: none meets the black slot
// cell beside it, in either view.
TEST(BindingsScreen, LabelsStayClearOfTheSlotCells) {
    const Bindings bindings;
    for (const auto& view : {hints::full_frame, play_area}) {
        const std::int64_t left = view.is_full_frame() ? 40 : 48;
        const std::int64_t top = view.is_full_frame() ? 52 : 44;
        for (std::uint64_t row = 0; row < 6; ++row) {
            SCOPED_TRACE(testing::Message() << "row " << row << " view width " << view.w);
            const Drawn d(on_screen(MenuScreen::Keyboard, row, 1), bindings, std::nullopt, view);
            const std::int64_t y = top + 56 + 12 * static_cast<std::int64_t>(row);
            const auto label = extent(d, left + 8, y, 72, 8, yellow);
            EXPECT_LE(label.right + 8, left + 79);
            EXPECT_EQ(d.at(left + 79, y + 4), yellow);
            EXPECT_EQ(d.at(left + 80, y + 4), black);
        }
    }
}

TEST(BindingsScreen, KeySlotsShowCapsCutToSevenCharactersAndADashWhenEmpty) {
    ASSERT_EQ(hints::key_name(nameless_key), "");
    Bindings bindings;
    bindings.keys[0] = {SDLK_LEFT, SDLK_KP_ENTER, std::nullopt};
    bindings.keys[1] = {SDLK_RSHIFT, nameless_key, SDLK_a};
    const Drawn d(on_screen(MenuScreen::Keyboard, 7), bindings);
    struct Slot {
        std::int64_t action, slot;
        std::string text;  // shown on the cap; none: the dash of an empty slot
        bool empty;
    };
    const Slot slots[] = {
        {0, 0, "LEFT", false},    {0, 1, "KP ENTE", false}, {0, 2, "", true},
        {1, 0, "R SHIFT", false}, {1, 1, "", false},        {1, 2, "A", false},
    };
    for (const auto& s : slots) {
        SCOPED_TRACE(testing::Message() << "action " << s.action << " slot " << s.slot);
        const std::int64_t x = 120 + 66 * s.slot;
        const std::int64_t y = 108 + 12 * s.action;
        if (s.empty) {
            EXPECT_EQ(d.read(x + 28, y, 1, grey), "-");
            const auto dash = extent(d, x, y - 1, 64, 10, black);
            EXPECT_GE(dash.left, x + 28);
            EXPECT_LE(dash.right, x + 35);
            continue;
        }
        // The cap is 8 n + 8 pixels wide, centred on the cell like the dash.
        const auto n = static_cast<std::int64_t>(s.text.size());
        const std::int64_t a = x + (56 - 8 * n) / 2;
        EXPECT_EQ(extent(d, x, y - 1, 64, 10, black), (Extent{a, y - 1, a + 8 * n + 7, y + 8}));
        EXPECT_EQ(d.at(a + 3, y - 1), light_grey);
        EXPECT_EQ(d.at(a + 2, y - 1), black);
        EXPECT_EQ(d.at(a, y + 2), light_grey);
        EXPECT_EQ(d.at(a, y + 1), black);
        if (n > 0) {
            EXPECT_EQ(d.read(a + 4, y, static_cast<std::size_t>(n), black), s.text);
        }
    }
    // "R SHIFT" fits the cell exactly.
    EXPECT_EQ(d.at(120, 120 + 2), light_grey);
    EXPECT_EQ(d.at(120 + 63, 120 + 2), light_grey);
}

TEST(BindingsScreen, ControllerSlotsShowTheGlyphsOfTheFamilyCentredInTheCell) {
    Bindings bindings;
    bindings.pads[0] = {PadInput{PadKind::Button, SDL_CONTROLLER_BUTTON_A},
                        PadInput{PadKind::AxisNegative, SDL_CONTROLLER_AXIS_LEFTX}, PadInput{}};
    bindings.pads[1] = {PadInput{PadKind::Button, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
                        PadInput{PadKind::AxisPositive, SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
                        PadInput{PadKind::Button, SDL_CONTROLLER_BUTTON_START}};
    for (const auto family : {ControllerFamily::Xbox, ControllerFamily::PlayStation,
                              ControllerFamily::Switch, ControllerFamily::Generic}) {
        SCOPED_TRACE(bindings::family_word(family));
        const Drawn d(on_screen(MenuScreen::Controller, 7), bindings, std::nullopt,
                      hints::full_frame, family);
        for (std::int64_t action = 0; action < 2; ++action) {
            for (std::int64_t slot = 0; slot < 3; ++slot) {
                SCOPED_TRACE(testing::Message() << "action " << action << " slot " << slot);
                const auto& input =
                    bindings.pads[static_cast<std::size_t>(action)][static_cast<std::size_t>(slot)];
                const std::int64_t x = 120 + 66 * slot;
                const std::int64_t y = 108 + 12 * action;
                if (input.kind == PadKind::None) {
                    EXPECT_EQ(d.read(x + 28, y, 1, grey), "-");
                    continue;
                }
                // The glyph as the hint bar draws it, placed by its width in the black cell.
                // The cell is ten lines tall (y - 1 .. y + 8), as a key cap is; glyphs are nine
                // lines tall and drawn from their top line, so they start one line above the
                // text line, on the cell's top line as in the hint bar, rather than leave it
                // empty and touch the cell's edge below.
                const auto label = hints::button_label(family, input.kind, input.number);
                const auto width = static_cast<std::int64_t>(hints::glyph_width(label));
                const Extent drawn = extent(d, x, y - 1, 64, 10, black);
                EXPECT_EQ(drawn.top, y - 1);
                EXPECT_EQ(drawn.bottom, y + 7);
                Framebuffer reference;
                hints::draw_button_glyph(label, reference.view(), x + (64 - width) / 2, y - 1);
                for (std::int64_t py = y - 1; py <= y + 8; ++py) {
                    for (std::int64_t px = x; px < x + 64; ++px) {
                        ASSERT_EQ(d.at(px, py), testkit::pixel_at(reference.view(), px, py))
                            << px << "," << py;
                    }
                }
            }
        }
    }
}

TEST(BindingsScreen, WaitingBoxOverTheDimmedScreen) {
    struct Case {
        MenuScreen screen;
        std::uint64_t selection, slot;
        hints::Area view;
        std::string ask, line;
        std::int64_t ask_x, line_x;
    };
    const Case cases[] = {
        {MenuScreen::Keyboard, 3, 1, hints::full_frame, "PRESS A KEY", "FOR JUMP - SLOT 2", 148,
         124},
        {MenuScreen::Controller, 0, 2, hints::full_frame, "PRESS A BUTTON", "FOR LEFT - SLOT 3",
         136, 124},
        // The box stands where it stands whatever the view.
        {MenuScreen::Keyboard, 5, 0, play_area, "PRESS A KEY", "FOR ITEM - SLOT 1", 148, 124},
        {MenuScreen::Controller, 1, 0, play_area, "PRESS A BUTTON", "FOR RIGHT - SLOT 1", 136, 120},
    };
    const Bindings bindings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto menu = on_screen(c.screen, c.selection, c.slot);
        menu.waiting_for_binding = true;
        const Drawn d(menu, bindings, std::nullopt, c.view);
        EXPECT_EQ(d.find(124, c.ask, yellow), c.ask_x);
        EXPECT_EQ(d.find(140, c.line, grey), c.line_x);
        // The box: 28 x 7 cells at column 6, row 9, blue inside a light-blue frame.
        EXPECT_EQ(d.read(80, 108, 1, light_blue), "\xE2\x94\x8C");
        EXPECT_EQ(d.read(296, 156, 1, light_blue), "\xE2\x94\x98");
        EXPECT_EQ(d.at(100, 130), blue);
        // The screen behind is dimmed: the title band turns from light blue to blue.
        const std::int64_t band = c.view.is_full_frame() ? 62 : 54;
        EXPECT_EQ(d.at(60, band), blue);
    }
}

TEST(ControlsScreens, PicturesForAPersonToLookAt) {
    Bindings bindings;
    bindings.keys[1][2] = SDLK_KP_ENTER;
    bindings.keys[4][2] = nameless_key;
    Drawn(on_screen(MenuScreen::Controls, 1), bindings).save("menu_controls");
    Drawn(on_screen(MenuScreen::Controls, 0), bindings, "Straße Pad Pro", play_area)
        .save("menu_controls_play_area");
    Drawn(on_screen(MenuScreen::Keyboard, 3, 1), bindings).save("menu_keyboard");
    Drawn(on_screen(MenuScreen::Controller, 4, 2), bindings, "Xbox Wireless Controller")
        .save("menu_controller_xbox");
    Drawn(on_screen(MenuScreen::Controller, 6), bindings, "DualSense Wireless Controller",
          play_area, ControllerFamily::PlayStation)
        .save("menu_controller_playstation_play_area");
    auto waiting = on_screen(MenuScreen::Keyboard, 3, 1);
    waiting.waiting_for_binding = true;
    Drawn(waiting, bindings).save("menu_keyboard_waiting");
}
