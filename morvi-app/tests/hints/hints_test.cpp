// Key names, controller labels per family, merged labels and the parts of the menu's inputs.
#include "morvi/app/hints.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvi/base/internal_error.hpp"

using hints::Dpad;
using hints::Face;
using hints::Key;
using hints::Stick;
using hints::Text;
using hints::Trigger;

// Some keys get fixed short names: BKSP, ENTER, ESC, DEL, KP ENTER, and L or R before CTRL, SHIFT
// and ALT. Others, such as the keypad digits and GUI keys, take SDL's name in upper case,
// including non-ASCII letters. An unknown key gives an empty string.
TEST(KeyNames, ShortRulesThenSdlNamesInUpperCase) {
    struct Case {
        SDL_Keycode key;
        std::string name;
    };
    const Case cases[] = {
        {SDLK_BACKSPACE, "BKSP"},
        {SDLK_RETURN, "ENTER"},
        {SDLK_ESCAPE, "ESC"},
        {SDLK_DELETE, "DEL"},
        {SDLK_KP_ENTER, "KP ENTER"},
        {SDLK_LCTRL, "L CTRL"},
        {SDLK_LSHIFT, "L SHIFT"},
        {SDLK_LALT, "L ALT"},
        {SDLK_RCTRL, "R CTRL"},
        {SDLK_RSHIFT, "R SHIFT"},
        {SDLK_RALT, "R ALT"},
        {SDLK_SPACE, "SPACE"},
        {SDLK_UP, "UP"},
        {SDLK_KP_8, "KEYPAD 8"},
        {SDLK_LGUI, "LEFT GUI"},
        {SDLK_a, "A"},
        {0xdf, "SS"},
        {0xe9, "\u00c9"},
        {SDLK_UNKNOWN, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hints::key_name(c.key), c.name);
    }
}

// Pairs are joined with a slash. Arrows take shorter forms in a pair (DN, L, R) than alone, and
// each half of a mixed pair is named on its own, as in UP/Q.
TEST(KeyNames, PairsUseTheShortArrows) {
    EXPECT_EQ(hints::key_pair_name(SDLK_UP, SDLK_DOWN), "UP/DN");
    EXPECT_EQ(hints::key_pair_name(SDLK_LEFT, SDLK_RIGHT), "L/R");
    EXPECT_EQ(hints::key_pair_name(SDLK_w, SDLK_s), "W/S");
    EXPECT_EQ(hints::key_pair_name(SDLK_UP, SDLK_q), "UP/Q");
    EXPECT_EQ(hints::short_key_name(SDLK_ESCAPE), "ESC");
}

// By these cases, indices 0 and 3 give face buttons of the family, 4 back, 5 guide and 6 start.
// Indices 7 and 8 are the two stick presses, with mask 0, and 9 and 10 the shoulders. Indices 11
// to 14 are d-pad masks 1, 2, 4 and 8. Index 15 is named per family, 16 to 19 are P1 to P4, and 20
// is PAD.
TEST(ButtonLabels, ButtonsOverTheFamilies) {
    using F = ControllerFamily;
    struct Case {
        F family;
        std::uint32_t index;
        ButtonLabel label;
    };
    const Case cases[] = {
        {F::Xbox, 0, Face{F::Xbox, 0}},
        {F::PlayStation, 3, Face{F::PlayStation, 3}},
        {F::Switch, 4, hints::Back{F::Switch}},
        {F::Generic, 5, hints::Guide{}},
        {F::Xbox, 6, hints::Start{F::Xbox}},
        {F::Xbox, 7, Stick{0, 0}},
        {F::Xbox, 8, Stick{1, 0}},
        {F::PlayStation, 9, hints::Shoulder{0, F::PlayStation}},
        {F::Switch, 10, hints::Shoulder{1, F::Switch}},
        {F::Xbox, 11, Dpad{1}},
        {F::Xbox, 12, Dpad{2}},
        {F::Xbox, 13, Dpad{4}},
        {F::Xbox, 14, Dpad{8}},
        {F::Xbox, 15, Text{"SHR"}},
        {F::PlayStation, 15, Text{"MIC"}},
        {F::Switch, 15, Text{"M1"}},
        {F::Generic, 15, Text{"M1"}},
        {F::Xbox, 16, Text{"P1"}},
        {F::Xbox, 19, Text{"P4"}},
        {F::Generic, 20, Text{"PAD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << int(c.family) << " button " << c.index);
        EXPECT_EQ(hints::button_label(c.family, PadKind::Button, c.index), c.label);
    }
}

// Axes 0 and 1 are the left stick and axes 2 and 3 the right. Axis 0 or 2 pushed negative is mask
// 4 and pushed positive is 8; axis 1 or 3 gives 1 negative and 2 positive. Axes 4 and 5 are the
// triggers whichever way they move. Button 21 and axis 6 throw InternalError.
TEST(ButtonLabels, AxesGiveStickDirectionsOrTriggers) {
    using F = ControllerFamily;
    struct Case {
        PadKind kind;
        std::uint32_t index;
        ButtonLabel label;
    };
    const Case cases[] = {
        {PadKind::AxisNegative, 0, Stick{0, 4}},           {PadKind::AxisPositive, 0, Stick{0, 8}},
        {PadKind::AxisNegative, 1, Stick{0, 1}},           {PadKind::AxisPositive, 1, Stick{0, 2}},
        {PadKind::AxisNegative, 2, Stick{1, 4}},           {PadKind::AxisPositive, 3, Stick{1, 2}},
        {PadKind::AxisNegative, 4, Trigger{0, F::Switch}},  // either way still the trigger
        {PadKind::AxisPositive, 5, Trigger{1, F::Switch}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(hints::button_label(F::Switch, c.kind, c.index), c.label);
    }
    EXPECT_THROW(hints::button_label(F::Xbox, PadKind::Button, 21), morvi::InternalError);
    EXPECT_THROW(hints::button_label(F::Xbox, PadKind::AxisNegative, 6), morvi::InternalError);
}

// Two d-pad labels merge by OR-ing their masks, 1 | 4 = 5, and two pushes of one stick merge the
// same way. Different sticks, different kinds, or a stick press with mask 0 stay separate, in
// their given order.
TEST(ButtonLabels, MergeDpadsAndPushesOfOneStick) {
    using Labels = std::vector<ButtonLabel>;
    EXPECT_EQ(hints::merge_labels(Dpad{1}, Dpad{4}), Labels{Dpad{5}});
    EXPECT_EQ(hints::merge_labels(Stick{0, 1}, Stick{0, 2}), (Labels{Stick{0, 3}}));
    EXPECT_EQ(hints::merge_labels(Stick{0, 1}, Stick{1, 2}), (Labels{Stick{0, 1}, Stick{1, 2}}));
    EXPECT_EQ(hints::merge_labels(Stick{0, 0}, Stick{0, 1}), (Labels{Stick{0, 0}, Stick{0, 1}}));
    EXPECT_EQ(hints::merge_labels(Dpad{1}, Stick{0, 1}), (Labels{Dpad{1}, Stick{0, 1}}));
}

// On a keyboard, two inputs become one pair name such as UP/DN or ENTER/ESC, while four inputs
// stay four separate keys. A controller merges d-pad directions into one glyph and uses face
// buttons of its own family. Favorite has no controller button and yields no part, and no inputs
// give no parts.
TEST(MenuInputParts, KeyboardAndController) {
    using M = MenuInput;
    using Parts = std::vector<HintPart>;
    const hints::Device keyboard{false, ControllerFamily::Xbox};
    const hints::Device pad{true, ControllerFamily::PlayStation};
    struct Case {
        std::vector<M> inputs;
        Parts keyboard, pad;
    };
    const Case cases[] = {
        {{M::Up, M::Down}, {Key{"UP/DN"}}, {hints::Glyph{Dpad{3}}}},
        {{M::Up, M::Left}, {Key{"UP/L"}}, {hints::Glyph{Dpad{5}}}},
        {{M::Left, M::Right}, {Key{"L/R"}}, {hints::Glyph{Dpad{12}}}},
        {{M::Select, M::Back},
         {Key{"ENTER/ESC"}},
         {hints::Glyph{Face{ControllerFamily::PlayStation, 0}},
          hints::Glyph{Face{ControllerFamily::PlayStation, 1}}}},
        {{M::Select}, {Key{"ENTER"}}, {hints::Glyph{Face{ControllerFamily::PlayStation, 0}}}},
        {{M::Up, M::Down, M::Left, M::Right},
         {Key{"UP"}, Key{"DOWN"}, Key{"LEFT"}, Key{"RIGHT"}},
         {hints::Glyph{Dpad{1}}, hints::Glyph{Dpad{2}}, hints::Glyph{Dpad{4}},
          hints::Glyph{Dpad{8}}}},
        {{M::Favorite}, {Key{"F"}}, {}},
        {{M::Sort}, {Key{"O"}}, {hints::Glyph{Face{ControllerFamily::PlayStation, 2}}}},
        {{M::Delete}, {Key{"DEL"}}, {hints::Glyph{Face{ControllerFamily::PlayStation, 3}}}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "inputs " << c.inputs.size() << " first "
                                        << (c.inputs.empty() ? -1 : int(c.inputs[0])));
        EXPECT_EQ(hints::menu_input_parts(keyboard, c.inputs), c.keyboard);
        EXPECT_EQ(hints::menu_input_parts(pad, c.inputs), c.pad);
    }
}

TEST(MenuInputParts, FavoriteHasNoButtonSoOnlyOneGlyphIsLeft) {
    // [Favorite, Sort] on a controller: one label only, so nothing merges.
    const std::vector<MenuInput> inputs{MenuInput::Favorite, MenuInput::Sort};
    const std::vector<HintPart> parts{hints::Glyph{Face{ControllerFamily::Xbox, 2}}};
    EXPECT_EQ(hints::menu_input_parts({true, ControllerFamily::Xbox}, inputs), parts);
}
