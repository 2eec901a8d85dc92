// The event step on pushed SDL events: the mute key bound and unbound, the fullscreen keys, the
// paused menu from Escape and its repeats, the debug stage keys, focus loss, the menu's text
// fields and requests, and a virtual controller plugged in and out.
#include "morvi/app/main/events.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "morvi/base/fileio.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace {

// A loop without a window: SDL's events and controllers only, and the menu's requests kept.
class Events : public testing::Test {
protected:
    // Leftover events are flushed so each test's step sees only what that test pushed.
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        run_.loop = std::make_unique<main::LoopState>();
    }
    // The run's resources are released while SDL is still initialised, before SDL_Quit.
    void TearDown() override {
        run_.release();
        SDL_Quit();
    }

    // Valid only while run_.loop is set; tests that replace the loop assign a new one first.
    main::LoopState& loop() { return *run_.loop; }

    // The scancode is derived from the keycode, so both fields agree. `repeat` mimics auto-repeat
    // and `mod` carries modifiers such as Alt.
    void key(SDL_Keycode k, bool down = true, bool repeat = false, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = k;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
        e.key.keysym.mod = mod;
        push(e);
    }
    // Pushed events wait in SDL's queue until handle() runs a step.
    void push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void window_event(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        push(e);
    }
    void button(Uint8 b, bool down = true) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = b;
        push(e);
    }

    // Runs one event step over everything queued. The dispatcher callback only records each menu
    // action, so tests inspect actions_ rather than their effects.
    main::EventOutcome handle() {
        return main::handle_events(
            run_, [this](MenuAction a, std::optional<MenuState>&, main::PendingActions&,
                         const Bindings&) { actions_.push_back(std::move(a)); });
    }

    bool holds_key(SDL_Keycode k) { return loop().held.contains(InputId::key(k)); }

    // Declared before env_, whose initialiser reads config_.path(); members initialise in
    // declaration order. XDG_CONFIG_HOME sends the settings file into this directory.
    testkit::TempDir config_;
    testkit::EnvScope env_{
        {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_CONFIG_HOME", config_.path().string()}}};
    main::RunResources run_;
    std::vector<MenuAction> actions_;
};

// Unless M is bound, typed as a name letter or awaited as a binding, it toggles mute, saves
// settings and shows a toast. Otherwise it is held as ordinary input.
TEST_F(Events, MuteKeyUnlessBoundTypedOrBeingBound) {
    struct Case {
        const char* name;
        void (*arrange)(main::LoopState&);
        bool mutes;
        bool held;
    };
    // `mutes` is whether M toggled sound and saved; `held` is whether M entered the held set
    // instead.
    const Case cases[] = {
        {"in play", [](main::LoopState&) {}, true, false},
        {"on the title menu",
         [](main::LoopState& l) { l.menu = MenuState::title_menu(std::nullopt); }, true, false},
        {"bound to jump", [](main::LoopState& l) { l.bindings.keys[3][2] = SDLK_m; }, false, true},
        {"on NEW HIGH SCORE",
         [](main::LoopState& l) {
             // A pending entry gives the NEW HIGH SCORE screen a name to type into.
             l.menu = MenuState::title_menu(std::nullopt);
             l.menu->screen = MenuScreen::NewHighScore;
             l.menu->pending_entries.push_back({"", 1000, 2});
         },
         false, true},
        {"while a binding is awaited",
         [](main::LoopState& l) {
             l.menu = MenuState::title_menu(std::nullopt);
             l.menu->screen = MenuScreen::Keyboard;
             l.menu->waiting_for_binding = true;
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh loop per case keeps mute state, toast and held keys from carrying over.
        run_.loop = std::make_unique<main::LoopState>();
        c.arrange(loop());
        // The file is removed first, so its existence afterwards shows whether this press saved
        // settings.
        std::filesystem::remove(config_ / "morvi-native/settings.conf");
        key(SDLK_m);
        EXPECT_EQ(handle(), main::EventOutcome::Continue);
        EXPECT_EQ(loop().settings.muted, c.mutes);
        EXPECT_EQ(holds_key(SDLK_m), c.held);
        EXPECT_EQ(std::filesystem::exists(config_ / "morvi-native/settings.conf"), c.mutes);
        if (c.mutes) {
            EXPECT_EQ(loop().toast.text, "SOUND OFF");
            EXPECT_TRUE(loop().toast.shown_at);
            // The key is released before the second press, so it is a new press and not a repeat;
            // it switches sound back on.
            key(SDLK_m, false);
            key(SDLK_m);
            handle();
            EXPECT_FALSE(loop().settings.muted);
            EXPECT_EQ(loop().toast.text, "SOUND ON");
        } else {
            EXPECT_FALSE(loop().toast.shown_at);
        }
    }
    // Typed on NEW HIGH SCORE it is a letter of the name; awaited, it is the new binding.
    run_.loop = std::make_unique<main::LoopState>();
    // Same arrangement as "on NEW HIGH SCORE"; the letter is stored uppercase.
    cases[3].arrange(loop());
    key(SDLK_m);
    handle();
    EXPECT_EQ(loop().menu->typed_name, "M");
    run_.loop = std::make_unique<main::LoopState>();
    // Same as "while a binding is awaited"; M becomes the binding and the wait ends.
    cases[4].arrange(loop());
    key(SDLK_m);
    handle();
    EXPECT_FALSE(loop().menu->waiting_for_binding);
    EXPECT_TRUE(loop().bindings.binds_mute_key());
}

// F11 and Alt+Return each queue the same setting change {0, 0}, even while a binding is awaited.
// They neither end the wait nor enter the held set.
TEST_F(Events, FullscreenKeysAreQueuedAndReachNothingElse) {
    loop().menu = MenuState::title_menu(std::nullopt);
    loop().menu->screen = MenuScreen::Keyboard;
    loop().menu->waiting_for_binding = true;
    key(SDLK_F11);
    key(SDLK_RETURN, true, false, KMOD_RALT);
    handle();
    using Change = std::pair<std::uint8_t, std::uint8_t>;
    EXPECT_EQ(loop().pending.setting_changes, (std::vector<Change>{{0, 0}, {0, 0}}));
    EXPECT_TRUE(loop().menu->waiting_for_binding);
    EXPECT_FALSE(holds_key(SDLK_F11));
    EXPECT_FALSE(holds_key(SDLK_RETURN));

    // A held Alt+Return repeats as a plain Return, which a menu ignores as a repeat.
    loop().menu = MenuState::title_menu(std::nullopt);
    loop().pending.setting_changes.clear();
    // A repeated Return with left Alt: no setting change, no menu action, and the menu stays on
    // Main.
    key(SDLK_RETURN, true, true, KMOD_LALT);
    handle();
    EXPECT_TRUE(loop().pending.setting_changes.empty());
    EXPECT_TRUE(actions_.empty());
    EXPECT_EQ(loop().menu->screen, MenuScreen::Main);
}

// Escape in play opens the paused menu once and is held. Its five repeats send no action and leave
// the menu open.
TEST_F(Events, EscapeOpensPausedOnceAndItsRepeatsDoNotCloseIt) {
    loop().state.screen = Screen::InGame;
    key(SDLK_ESCAPE);
    handle();
    ASSERT_TRUE(loop().menu);
    EXPECT_TRUE(loop().menu->in_game);
    EXPECT_EQ(loop().menu->screen, MenuScreen::Main);
    EXPECT_TRUE(holds_key(SDLK_ESCAPE));
    for (int i = 0; i < 5; ++i) key(SDLK_ESCAPE, true, true);
    handle();
    ASSERT_TRUE(loop().menu);
    EXPECT_TRUE(actions_.empty());
    // The controller's Start opens it the same way, also during a network game.
    loop().menu.reset();
    // An engaged session stands for a network game.
    loop().session.emplace();
    button(SDL_CONTROLLER_BUTTON_START);
    handle();
    ASSERT_TRUE(loop().menu);
    EXPECT_TRUE(loop().menu->in_game);
}

TEST_F(Events, DebugStageKeysOnlyWithTheDebugOptionAndWithTheirRepeats) {
    struct Case {
        SDL_Keycode k;
        // A pointer to member lets one loop check each key's own flag.
        std::uint8_t FrameInput::*flag;
    };
    const Case cases[] = {{SDLK_F1, &FrameInput::toggle_infinite_lives},
                          {SDLK_F2, &FrameInput::toggle_god_mode},
                          {SDLK_F3, &FrameInput::previous_stage},
                          {SDLK_F4, &FrameInput::next_stage}};
    loop().state.screen = Screen::InGame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        loop().debug = false;
        loop().frame_input = {};
        key(c.k);
        handle();
        // Without the debug option the key leaves the frame input untouched.
        EXPECT_EQ(loop().frame_input, FrameInput{});
        loop().debug = true;
        key(c.k, true, true);  // a held key sets its flag again with every repeat
        handle();
        EXPECT_EQ(loop().frame_input.*c.flag, 1);
        // Comparing with a frame that has only this flag set shows no other flag was raised.
        FrameInput only = {};
        only.*c.flag = 1;
        EXPECT_EQ(loop().frame_input, only);
    }
    // With a menu open they are the menu's (which ignores them).
    loop().frame_input = {};
    // With the paused menu open, F4 reaches the menu and sets no frame flag.
    loop().menu = MenuState::paused_menu();
    key(SDLK_F4);
    handle();
    EXPECT_EQ(loop().frame_input, FrameInput{});
}

// Focus loss empties the held set in every case. It opens the in-game menu only in play, with no
// menu and no session.
TEST_F(Events, FocusLossReleasesEverythingAndPausesOnlyALocalGameInPlay) {
    struct Case {
        const char* name;
        Screen screen;
        bool menu;
        bool session;
        bool pauses;
    };
    const Case cases[] = {
        {"in play", Screen::InGame, false, false, true},
        {"at the title", Screen::Title, false, false, false},
        {"with a menu open", Screen::InGame, true, false, false},
        {"in a network game", Screen::InGame, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_.loop = std::make_unique<main::LoopState>();
        loop().state.screen = c.screen;
        if (c.menu) {
            loop().menu = MenuState::title_menu(std::nullopt);
            loop().menu->screen = MenuScreen::Options;
        }
        if (c.session) loop().session.emplace();
        // A key and a button are held first, so an empty held set shows that focus loss released
        // them.
        key(SDLK_x);  // fire: nothing to a menu
        button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
        window_event(SDL_WINDOWEVENT_FOCUS_LOST);
        handle();
        EXPECT_TRUE(loop().held.empty());
        EXPECT_EQ(loop().menu && loop().menu->in_game, c.pauses);
        // An already open menu keeps its screen, so it was not replaced by the paused menu.
        if (c.menu) {
            EXPECT_EQ(loop().menu->screen, MenuScreen::Options);
        }
    }
}

TEST_F(Events, MenuKeysTypeIntoFieldsOrGoToTheDispatcher) {
    // Return on the title's first row asks for a one-player game.
    loop().menu = MenuState::title_menu(std::nullopt);
    key(SDLK_RETURN);
    handle();
    ASSERT_EQ(actions_.size(), 1u);
    EXPECT_EQ(actions_[0], MenuAction(menu_action::NewGame{0}));
    // "1" on JOIN GAME types, and so do the keypad's digits and point.
    loop().menu->screen = MenuScreen::JoinGame;
    loop().menu->selection = 0;
    // Main and keypad digits, keypad point and colon all type into the address, giving "12.:". The
    // selected row stays 0.
    for (const SDL_Keycode k : {SDLK_1, SDLK_KP_2, SDLK_KP_PERIOD, SDLK_COLON}) key(k);
    handle();
    EXPECT_EQ(loop().menu->typed_address, "12.:");
    EXPECT_EQ(loop().menu->selection, 0u);
    // On NEW HIGH SCORE the keypad's digits do not type; the main digits and letters do.
    loop().menu->screen = MenuScreen::NewHighScore;
    loop().menu->pending_entries.push_back({"", 1000, 2});
    // Keypad 1 types nothing here; `a` becomes "A" and 7 stays "7", giving "A7".
    for (const SDL_Keycode k : {SDLK_KP_1, SDLK_a, SDLK_7}) key(k);
    handle();
    EXPECT_EQ(loop().menu->typed_name, "A7");
    // Backspace on a screen without text goes back.
    loop().menu->screen = MenuScreen::Options;
    // Options has no text field, so Backspace goes back to Main.
    key(SDLK_BACKSPACE);
    handle();
    EXPECT_EQ(loop().menu->screen, MenuScreen::Main);
}

// Name characters come only from letter and digit keys; keypad, Space and Period give none, and so
// does no character at all. The address helper takes only the keycode and accepts the period and
// keypad digits and point.
TEST(EntryChars, NameAndAddressCharactersFromKeyNames) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    EXPECT_EQ(main::name_entry_char('A', SDLK_a), 'A');
    EXPECT_EQ(main::name_entry_char('7', SDLK_7), '7');
    EXPECT_EQ(main::name_entry_char(std::nullopt, SDLK_a), std::nullopt);
    EXPECT_EQ(main::name_entry_char('K', SDLK_KP_1), std::nullopt);   // "Keypad 1"
    EXPECT_EQ(main::name_entry_char('S', SDLK_SPACE), std::nullopt);  // "Space"
    EXPECT_EQ(main::name_entry_char('.', SDLK_PERIOD), std::nullopt);
    EXPECT_EQ(main::address_entry_char(SDLK_PERIOD), '.');
    EXPECT_EQ(main::address_entry_char(SDLK_KP_9), '9');
    EXPECT_EQ(main::address_entry_char(SDLK_KP_PERIOD), '.');
    EXPECT_EQ(main::address_entry_char(SDLK_a), std::nullopt);
    EXPECT_EQ(main::address_entry_char(SDLK_KP_ENTER), std::nullopt);
    SDL_Quit();
}

// A virtual game controller as SDL lists it.
int attach_pad(const char* name) {
    // Described as a game controller with every standard axis and button, so SDL can open it as
    // one. The result is a device index, or negative on failure.
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

TEST_F(Events, OneControllerAtATimeAndUnpluggingSwitchesToTheNext) {
    // Turns on controller handling in the event step; the fixture leaves it off.
    run_.controllers = true;
    // Stdout is captured to check the connect messages.
    testing::internal::CaptureStdout();
    const int first = attach_pad("Wireless DualSense pad");
    ASSERT_GE(first, 0) << SDL_GetError();
    handle();
    ASSERT_NE(run_.controller.controller, nullptr);
    const std::string plugged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(plugged,
              "Connected gamepad: Wireless DualSense pad\n"
              "Controller type: PLAYSTATION (Wireless DualSense pad)\n");
    EXPECT_TRUE(run_.controller.pad_connected);
    EXPECT_EQ(run_.controller.pad_family, ControllerFamily::PlayStation);
    SDL_GameController* const first_pad = run_.controller.controller;

    testing::internal::CaptureStdout();
    // A second pad prints nothing and leaves the first in use: one controller at a time.
    ASSERT_GE(attach_pad("USB gamepad"), 0) << SDL_GetError();
    handle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(run_.controller.controller, first_pad);

    // Held inputs of both kinds; the stick pushed far marks the controller as in use.
    key(SDLK_LEFT);
    button(SDL_CONTROLLER_BUTTON_A);
    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    // A far push on the left stick; it is held as axis input and marks the pad as the last input.
    axis.caxis.value = 20000;
    push(axis);
    handle();
    EXPECT_TRUE(run_.controller.last_input_was_pad);
    EXPECT_TRUE(loop().held.contains(InputId::of(0, SDL_CONTROLLER_BUTTON_A)));
    EXPECT_TRUE(loop().held.contains(InputId::of(2, SDL_CONTROLLER_AXIS_LEFTX)));

    testing::internal::CaptureStdout();
    // Unplugging the active pad switches to the other one, printing its type before the connect
    // line. Pad inputs are released, the held key remains, and the last-input flag resets.
    ASSERT_EQ(SDL_JoystickDetachVirtual(first), 0) << SDL_GetError();
    handle();
    const std::string switched = testing::internal::GetCapturedStdout();
    EXPECT_EQ(switched, "Controller type: GENERIC (USB gamepad)\nConnected gamepad: USB gamepad\n");
    ASSERT_NE(run_.controller.controller, nullptr);
    EXPECT_NE(run_.controller.controller, first_pad);
    EXPECT_TRUE(run_.controller.pad_connected);
    EXPECT_FALSE(run_.controller.last_input_was_pad);
    EXPECT_EQ(run_.controller.pad_family, ControllerFamily::Generic);
    EXPECT_TRUE(holds_key(SDLK_LEFT));
    EXPECT_FALSE(loop().held.contains(InputId::of(0, SDL_CONTROLLER_BUTTON_A)));
    EXPECT_FALSE(loop().held.contains(InputId::of(2, SDL_CONTROLLER_AXIS_LEFTX)));

    // The last one unplugged: no controller.
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0) << SDL_GetError();
    handle();
    EXPECT_EQ(run_.controller.controller, nullptr);
    EXPECT_FALSE(run_.controller.pad_connected);
}

// SDL_QUIT ends the step at once. The key behind it stays queued and is read by the next step.
TEST_F(Events, QuitEndsTheStepAndLeavesLaterEventsUnread) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    key(SDLK_LEFT);
    EXPECT_EQ(handle(), main::EventOutcome::Quit);
    EXPECT_FALSE(holds_key(SDLK_LEFT));
    EXPECT_EQ(handle(), main::EventOutcome::Continue);
    EXPECT_TRUE(holds_key(SDLK_LEFT));
}

}  // namespace
