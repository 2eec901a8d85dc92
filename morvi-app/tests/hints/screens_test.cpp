// The hint bar's items for every menu screen, with keyboard names or controller glyphs, and
// the two ways a list is shortened: from the end in the full frame, from the second-to-last
// item in any other view.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

#include "morvi/app/hints.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/menu_draw.hpp"
#include "morvi/base/overload.hpp"

namespace {

// "UP/DN MOVE, ENTER SELECT"; glyphs in brackets: (A) a face button, (DPAD UD) a d-pad.
std::string describe(const std::vector<HintItem>& items) {
    // Renders items as one string per case. Each part is written followed by a space, then the
    // action, and items are joined by ", ". Face buttons print as ABXY by index whatever the
    // family, and d-pad masks list U, D, L, R in that order. Any other glyph prints as (?).
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ", ";
        for (const auto& part : item.parts) {
            out +=
                std::visit(morvi::Overload{
                               [](const hints::Key& key) { return key.text; },
                               [](const hints::Glyph& glyph) -> std::string {
                                   if (const auto* face = std::get_if<hints::Face>(&glyph.label)) {
                                       return std::string("(") + "ABXY"[face->button] + ")";
                                   }
                                   if (const auto* pad = std::get_if<hints::Dpad>(&glyph.label)) {
                                       std::string dirs;
                                       if (pad->mask & hints::dir_up) dirs += "U";
                                       if (pad->mask & hints::dir_down) dirs += "D";
                                       if (pad->mask & hints::dir_left) dirs += "L";
                                       if (pad->mask & hints::dir_right) dirs += "R";
                                       return "(DPAD " + dirs + ")";
                                   }
                                   if (std::holds_alternative<hints::Start>(glyph.label))
                                       return "(START)";
                                   return "(?)";
                               },
                           },
                           part);
            out += " ";
        }
        out += item.action;
    }
    return out;
}

// One row of the screen table: the screen, a change made to the title menu's state before asking
// for hints, whether a controller is in use, and the expected described list.
struct ScreenCase {
    const char* name;
    MenuScreen screen;
    std::function<void(MenuState&)> setup;
    bool pad;
    const char* items;
};

void none(MenuState&) {}

}  // namespace

// Each case starts from the title menu, sets its screen, applies its setup, and asks for hints in
// the full frame with the Xbox family. State changes the list: in_game gives the main menu a
// RESUME item, and waiting_for_binding leaves only a cancel. A positive result_lock gives no items
// at all.
TEST(HintsForScreen, ItemsOfEveryScreenOnKeyboardAndController) {
    const auto in_game = [](MenuState& m) { m.in_game = true; };
    const auto waiting = [](MenuState& m) { m.waiting_for_binding = true; };
    const auto connecting = [](MenuState& m) { m.connecting = true; };
    const auto locked = [](MenuState& m) { m.result_lock = 150; };
    // A module row with module_detail 0 makes the RomModule screen offer FAV. The original-game
    // case, without it, does not.
    const auto installed = [](MenuState& m) {
        m.module_rows.push_back(ModuleRow{});
        m.module_detail = 0;
    };
    const ScreenCase cases[] = {
        {"title menu", MenuScreen::Main, none, false, "UP/DN MOVE, ENTER SELECT"},
        {"paused", MenuScreen::Main, in_game, true, "(DPAD UD) MOVE, (A) SELECT, (B) RESUME"},
        {"controls", MenuScreen::Controls, none, false, "UP/DN MOVE, ENTER SELECT, ESC BACK"},
        {"network", MenuScreen::NetworkGame, none, true, "(DPAD UD) MOVE, (A) SELECT, (B) BACK"},
        {"options", MenuScreen::Options, none, false, "UP/DN MOVE, ENTER SELECT, ESC BACK"},
        {"video", MenuScreen::Video, none, true, "(DPAD UD) MOVE, (DPAD LR) CHANGE, (B) BACK"},
        {"sound", MenuScreen::Sound, none, false, "UP/DN MOVE, L/R CHANGE, ESC BACK"},
        {"keyboard", MenuScreen::Keyboard, none, false,
         "L/R SLOT, ENTER BIND, DEL CLEAR, ESC BACK"},
        {"controller", MenuScreen::Controller, none, true,
         "(DPAD LR) SLOT, (A) BIND, (Y) CLEAR, (B) BACK"},
        {"binding wait, keys", MenuScreen::Controller, waiting, false, "ESC CANCEL"},
        {"binding wait, pad", MenuScreen::Keyboard, waiting, true, "(START) CANCEL"},
        {"hosting", MenuScreen::Hosting, none, false, "L/R WINNER, ESC CANCEL"},
        {"joining", MenuScreen::JoinGame, connecting, true, "(B) CANCEL"},
        {"join, pad", MenuScreen::JoinGame, none, true, "(DPAD UD) PICK, (A) JOIN, (B) BACK"},
        {"join, keys", MenuScreen::JoinGame, none, false,
         "UP/DN PICK, 0-9 TYPE, ENTER GO, ESC BACK"},
        {"high scores", MenuScreen::HighScores, none, false, "ESC BACK"},
        {"new high score, keys", MenuScreen::NewHighScore, none, false,
         "A-Z TYPE, BKSP DELETE, ENTER SAVE"},
        {"new high score, pad", MenuScreen::NewHighScore, none, true,
         "(DPAD UD) LETTER, (DPAD R) NEXT, (DPAD L) DELETE, (A) SAVE"},
        {"result while locked", MenuScreen::Result, locked, false, ""},
        {"result", MenuScreen::Result, none, true, "(A) CONTINUE"},
        {"quit?", MenuScreen::QuitConfirm, none, false, "UP/DN MOVE, ENTER SELECT, ESC NO"},
        {"remove?", MenuScreen::RemoveConfirm, none, true, "(DPAD UD) MOVE, (A) SELECT, (B) NO"},
        // 422 pixels: BACK is the one to go in the full frame.
        {"modules, keys", MenuScreen::RomModules, none, false,
         "UP/DN MOVE, ENTER SELECT, F FAV, O SORT"},
        {"modules, pad", MenuScreen::RomModules, none, true,
         "(DPAD UD) MOVE, (A) SELECT, (Y) FAV, (X) SORT, (B) BACK"},
        {"installed module", MenuScreen::RomModule, installed, false,
         "UP/DN MOVE, ENTER SELECT, F FAV, ESC BACK"},
        {"original game", MenuScreen::RomModule, none, true,
         "(DPAD UD) MOVE, (A) SELECT, (B) BACK"},
    };
    const Bindings bindings;
    const ScoreTable scores;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto menu = MenuState::title_menu(std::nullopt);
        menu.screen = c.screen;
        c.setup(menu);
        const MenuDrawContext context{bindings,          scores, std::nullopt,          0,
                                      hints::full_frame, c.pad,  ControllerFamily::Xbox};
        EXPECT_EQ(describe(hints::hints_for_screen(menu, context)), c.items);
    }
}

// The cancel glyph is the start button of the context's family, PlayStation here. The Xbox case
// above prints it as (START).
TEST(HintsForScreen, TheCancelGlyphIsTheStartButtonOfThePadsFamily) {
    const Bindings bindings;
    const ScoreTable scores;
    auto menu = MenuState::title_menu(std::nullopt);
    menu.screen = MenuScreen::Controller;
    menu.waiting_for_binding = true;
    const MenuDrawContext context{
        bindings, scores, "pad", 1, hints::full_frame, true, ControllerFamily::PlayStation};
    const auto items = hints::hints_for_screen(menu, context);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].parts,
              std::vector<HintPart>{hints::Glyph{hints::Start{ControllerFamily::PlayStation}}});
}

// Outside the full frame, a screen's list gives up items from the second-to-last backwards until
// it fits w - 8, so the final item stays. On keys, RomModules takes 86 + 102 + 46 + 54 + 70 = 358
// plus four gaps of 8, which is 390. Without SORT it takes 328; without FAV as well it takes 274,
// within 296.
TEST(HintsForScreen, OtherViewsGiveUpTheItemsBeforeTheLast) {
    const Bindings bindings;
    const ScoreTable scores;
    auto menu = MenuState::title_menu(std::nullopt);
    const auto items_in = [&](hints::Area view) {
        const MenuDrawContext context{
            bindings, scores, std::nullopt, 0, view, false, ControllerFamily::Generic};
        return hints::hints_for_screen(menu, context);
    };
    // The play-area view keeps 296 pixels: SORT, then FAV, go; BACK stays.
    menu.screen = MenuScreen::RomModules;
    EXPECT_EQ(describe(items_in({40, 36, 304, 200})), "UP/DN MOVE, ENTER SELECT, ESC BACK");
    // A 200-pixel view keeps 192: the screen's list keeps its last item, while plain fitting
    // of the same list drops from the end.
    menu.screen = MenuScreen::Controls;
    // With 192 pixels, dropping ENTER SELECT leaves 86 + 8 + 70 = 164. Plain fitting from the end
    // keeps only UP/DN MOVE, because the first two items already need 196.
    const auto narrow = items_in({0, 0, 200, 272});
    EXPECT_EQ(describe(narrow), "UP/DN MOVE, ESC BACK");
    const auto full = items_in(hints::full_frame);
    EXPECT_EQ(describe(hints::fit_hints(full, {0, 0, 200, 272})), "UP/DN MOVE");
    // One item is never given up.
    menu.screen = MenuScreen::HighScores;
    // A 20-wide view leaves 12 pixels, far less than the 70-pixel item, yet that single item
    // remains.
    EXPECT_EQ(describe(items_in({0, 0, 20, 272})), "ESC BACK");
}
