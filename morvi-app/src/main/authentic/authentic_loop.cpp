// The AUTHENTIC presentation's loop: the time owed and its ticks, the events with the pause
// menu, the queued setting changes, the phase's sound and picture, and the presentation in a
// viewport of its own.
#include "morvi/app/main/authentic_loop.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <variant>

#include "morvi/app/errors.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/main/display.hpp"
#include "morvi/app/main/shell.hpp"
#include "morvi/app/menu_draw.hpp"
#include "morvi/app/present.hpp"
#include "morvi/app/widgets.hpp"
#include "morvi/audio/device.hpp"
#include "morvi/render/vic.hpp"
#include "morvi/render/viewport.hpp"

namespace main {
namespace {

constexpr std::string_view started_line =
    "AUTHENTIC presentation: the original program runs from its title program";

// At most this many ticks a pass; what is left stays owed, up to the clock's cap.
constexpr int max_ticks_per_pass = 5;

constexpr std::uint32_t controller_back = SDL_CONTROLLER_BUTTON_BACK;

// Opens the paused menu with a copy of the current settings. Clearing the held inputs here means a
// key or button pressed before the menu does not still count as held when the ticks resume after
// it closes.
void open_menu(const AuthenticShell& shell, AuthenticLoop& loop) {
    MenuState menu = MenuState::paused_menu();
    // Told like the other menus: OPTIONS and SOUND say so when there is no sound device.
    menu.sound_device = shell.audio != nullptr;
    menu.settings = shell.settings;
    // The same 0 that authentic_availability returns when the presentation can run; run_passes
    // sets it again on every pass while the menu is up.
    menu.authentic = 0;
    loop.menu = std::move(menu);
    loop.held.clear();
}

// Gathers this loop's menu, its queue of pending changes, the bindings and the drivers, with
// apply_authentic_menu_action, so that the shared menu handlers work on this loop's state. It is
// built again for each event that reaches the menu.
LoopMenu loop_menu(AuthenticShell& shell, AuthenticLoop& loop) {
    return {loop.menu, loop.pending, shell.bindings, &loop.drivers, apply_authentic_menu_action};
}

// The fullscreen key is only queued as a setting change, so apply_changes handles it after the
// pass's events, in the same way as changes made in the menu.
void key_down(AuthenticShell& shell, AuthenticLoop& loop, const SDL_KeyboardEvent& key) {
    shell.controller.last_input_was_pad = false;
    const SDL_Keycode code = key.keysym.sym;
    const bool repeat = key.repeat != 0;
    if (fullscreen_key(key)) {
        loop.pending.setting_changes.emplace_back(setting_id::fullscreen, std::uint8_t{0});
        return;
    }
    if (!loop.menu) {
        // F1 opens the menu only once key_wait_ticks has reached f1_wait_limit; before that, F1 is
        // held like any other key, and authentic_input reports it as f1.
        const bool f1_for_menu =
            code == SDLK_F1 && loop.game->key_wait_ticks >= authentic::f1_wait_limit;
        if (code == SDLK_F10 || f1_for_menu) {
            if (!repeat) open_menu(shell, loop);
            return;
        }
        if (!repeat) loop.held.insert(InputId::key(code));
        return;
    }
    menu_key_down(loop_menu(shell, loop), key);
}

void axis_motion(AuthenticShell& shell, AuthenticLoop& loop, const SDL_ControllerAxisEvent& axis) {
    if (const auto pushed = stick_moved(axis, loop.held, shell.controller)) {
        menu_stick(loop_menu(shell, loop), *pushed);
    }
}

void button_down(AuthenticShell& shell, AuthenticLoop& loop, std::uint32_t button) {
    // The flag is set only while a pad is connected, and key_down clears it, so it follows
    // whichever device was used last.
    if (shell.controller.pad_connected) shell.controller.last_input_was_pad = true;
    if (!loop.menu) {
        if (button == controller_back) {
            open_menu(shell, loop);
        } else {
            // Every button other than Back is held, and authentic_input reads it through the
            // bindings.
            loop.held.insert(InputId::of(0, button));
        }
        return;
    }
    menu_button_down(loop_menu(shell, loop), button);
}

// The audio callback's share of a tick: the phase's registers live on the music player, the
// title's writes of the tick queued before them; the second player stays off.
void hand_off_sound(audio::Device& device, AuthenticGame& game) {
    // The registers default to all zeros, so a title without music, or any other phase, hands
    // silence to the player.
    SidRegisters live{};
    std::vector<SidWrite> writes;
    if (auto* title = std::get_if<authentic::Title>(&game.phase)) {
        if (title->machine->music) live = title->machine->sid_regs;
        // The title's writes are taken out of the machine, so each tick's writes reach the mixer
        // only once.
        writes = std::exchange(title->machine->sid_writes, {});
    } else if (auto* play = std::get_if<authentic::Game>(&game.phase)) {
        live = driver_pair::sid_registers(play->state.sound);
    } else if (auto* hs = std::get_if<authentic::HighScore>(&game.phase)) {
        // copy_n copies exactly live.size() bytes from the high-score machine's sid array.
        std::copy_n(hs->machine->sid.begin(), live.size(), live.begin());
    }
    device.with_mixer([&](AudioMixer& mixer) {
        mixer.set_mix_second(false);
        // When the player's queue is full, this tick's writes are dropped, because they have
        // already been taken out of the title machine.
        if (!writes.empty() && mixer.music().queued() < SidPlayer::queue_capacity) {
            mixer.music().queue_frame(std::move(writes));
        }
        mixer.music().set_live(live);
    });
}

// Run on every pass while the menu is open, so the music player holds zeroed registers until the
// ticks resume.
void silence(audio::Device& device) {
    device.with_mixer([](AudioMixer& mixer) {
        mixer.set_mix_second(false);
        mixer.music().set_live(SidRegisters{});
    });
}

// A machine's picture of colour numbers through the C64 palette.
void draw_lines(LineBuffer& lines, Framebuffer& frame) {
    const auto borrowed = lines.borrow();
    const auto bytes = borrowed.bytes();
    const std::size_t n = std::min(bytes.size(), frame.pixels.size());
    // Only the low four bits pick a palette entry, so any byte is a valid index: for example, 0x1E
    // gives entry 14.
    for (std::size_t i = 0; i < n; ++i) frame.pixels[i] = C64_PALETTE[bytes[i] & 15u];
    // Pixels past the end of the machine's line data are filled with palette colour 0.
    std::fill(frame.pixels.begin() + static_cast<std::ptrdiff_t>(n), frame.pixels.end(),
              C64_PALETTE[0]);
}

void draw_phase(AuthenticGame& game, Framebuffer& frame) {
    if (auto* title = std::get_if<authentic::Title>(&game.phase)) {
        draw_lines(*title->machine->pixels, frame);
    } else if (auto* play = std::get_if<authentic::Game>(&game.phase)) {
        vic::render_view(frame.view(), nullptr, RenderView::from_state(play->state));
    } else if (auto* hs = std::get_if<authentic::HighScore>(&game.phase)) {
        draw_lines(*hs->lines, frame);
    } else {
        // A phase that is none of the three is drawn as opaque black.
        std::ranges::fill(frame.pixels, framebuffer::opaque_black);
    }
}

// The whole frame, scaled by whole numbers when the window has room, whatever the scaling and
// widescreen settings say.
morvi::Result<void> present(AuthenticShell& shell, AuthenticLoop& loop) {
    // The scaling and the two flags are fixed here; only the crt setting comes from the player's
    // settings.
    const Viewport viewport = output_viewport(
        shell.renderer, static_cast<std::uint8_t>(ScalingMode::Integer), false, false);
    return present_output(shell.presenter, shell.renderer, viewport, shell.settings.crt,
                          loop.frame.view());
}

void nap(const AuthenticShell& shell, Nanos length) {
    // authentic_step installs a sleep that does nothing when it brings a clock of its own.
    if (shell.sleep) {
        shell.sleep(length);
    } else {
        std::this_thread::sleep_for(length);
    }
}

// The queued changes, one at a time: the setting, the mixer's gains, settings.conf.
void apply_changes(AuthenticShell& shell, AuthenticLoop& loop) {
    // The queue is taken as a whole, so any change queued while these are applied waits for the
    // next pass. Each change sets the mixer gains and saves the settings once.
    const auto changes = std::exchange(loop.pending.setting_changes, {});
    for (const auto& [id, arg] : changes) {
        apply_authentic_change(shell, id, arg);
        if (shell.audio) {
            const AudioSettings gains = audio_settings(shell.settings);
            shell.audio->with_mixer([&gains](AudioMixer& mixer) { mixer.set_volumes(gains); });
        }
        // The open menu gets the updated settings before save_settings is called with it.
        if (loop.menu) loop.menu->settings = shell.settings;
        save_settings(shell.settings, loop.menu ? &*loop.menu : nullptr);
    }
}

}  // namespace

void apply_authentic_change(AuthenticShell& shell, std::uint8_t id, std::uint8_t arg) {
    Settings& s = shell.settings;
    change_setting(s, id, arg);
    // Only the window follows a change here: this loop has no games of the main loop, no
    // split sound and no presentation but its own.
    if (id == setting_id::fullscreen) {
        // The refresh multiple is kept on the shell, and run_passes copies it into the clock at
        // the start of each pass.
        shell.refresh_multiple = apply_fullscreen(shell.window, s.fullscreen, s.display_50hz);
    } else if (id == setting_id::display_50hz && s.fullscreen) {
        shell.refresh_multiple = apply_fullscreen(shell.window, true, s.display_50hz);
    }
}

EventOutcome authentic_event(AuthenticShell& shell, AuthenticLoop& loop, const SDL_Event& event) {
    // Whatever shared_event decides is returned at once, and the switch below is skipped.
    if (const auto shared = shared_event(event, loop.held, &shell.presenter)) return *shared;
    switch (event.type) {
        case SDL_WINDOWEVENT:
            // Losing focus clears the held inputs and pauses, so no input stays held while the
            // window is in the background.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                loop.held.clear();
                if (!loop.menu) open_menu(shell, loop);
            }
            break;
        case SDL_KEYDOWN:
            key_down(shell, loop, event.key);
            break;
        case SDL_CONTROLLERAXISMOTION:
            axis_motion(shell, loop, event.caxis);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            button_down(shell, loop, event.cbutton.button);
            break;
        default:
            break;
    }
    return EventOutcome::Continue;
}

namespace {

// Pass after pass until the presentation ends, for whatever reason; `modern` tells that the
// setting handed the run back to the main loop.
morvi::Result<AuthenticOutcome> run_passes(AuthenticShell& shell, AuthenticLoop& loop,
                                           const AuthenticObserver& observer, bool& modern) {
    // The outcome is "not quit" with modern set. A failed restart also returns "not quit" but
    // leaves modern false, so run_authentic does not hand back the game's notice.
    const auto back_to_modern = [&modern] {
        modern = true;
        return AuthenticOutcome{false};
    };

    for (;;) {
        const Instant pass_start = shell.now();
        // The multiple is refreshed on every pass, so a fullscreen change made in the last pass
        // takes effect now. last_instant moves to the start of this pass for the next account.
        loop.clock.m = shell.refresh_multiple;
        loop.clock.account(pass_start, [] { return 0; });
        loop.clock.last_instant = pass_start;

        if (loop.menu) {
            loop.menu->settings = shell.settings;
            loop.menu->authentic = 0;
        }

        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            // On Quit the pass ends at once, and any later events stay in SDL's queue.
            if (authentic_event(shell, loop, event) == EventOutcome::Quit) {
                return AuthenticOutcome{true};
            }
        }

        // Changes are applied before the presentation is checked, so a menu action that sets
        // Modern ends the run in the same pass.
        apply_changes(shell, loop);
        if (shell.settings.presentation == Presentation::Modern) return back_to_modern();

        // The request is used up here. If the restart fails, stop has already set Modern and the
        // notice.
        if (std::exchange(loop.pending.quit_to_title, false)) {
            if (!restart_authentic(*loop.game, shell.settings, shell.notice)) {
                return AuthenticOutcome{false};
            }
        }

        if (loop.menu) {
            // Owed time is dropped while the menu is open, so closing the menu does not start a
            // burst of catch-up ticks.
            loop.clock.owed = Nanos(0);
            if (shell.audio) silence(*shell.audio);
        } else {
            // At most five ticks run per pass. Each one reads the inputs held at that moment, and
            // its sound is handed off right after it, so each tick queues its own frame of writes.
            for (int n = 0; n < max_ticks_per_pass && loop.clock.tick_due(); ++n) {
                loop.clock.pay_tick();
                loop.game->step(authentic_input(loop.held, shell.bindings));
                if (shell.audio) hand_off_sound(*shell.audio, *loop.game);
            }
        }

        // The picture is drawn on every pass, even when no tick ran.
        draw_phase(*loop.game, loop.frame);
        if (loop.menu) {
            draw_menu_over(loop.frame.view(), *loop.menu, shell.bindings, shell.controller,
                           shell.started, pass_start);
        }
        if (auto shown = present(shell, loop); !shown) return morvi::fail(shown.error());
        if (observer) observer(loop);

        const Nanos took = std::chrono::duration_cast<Nanos>(shell.now() - pass_start);
        const Nanos period(loop.clock.period_ns);
        // The loop naps only after a quick pass that is still short of a whole period. With a 20
        // ms period: owed 19.5 ms gives a 0.5 ms nap, and owed 5 ms gives a nap capped at 1 ms.
        if (took < std::chrono::milliseconds(1) && loop.clock.owed + loop.clock.slack < period) {
            nap(shell, std::min(period - loop.clock.owed, Nanos(1'000'000)));
        }
    }
}

}  // namespace

morvi::Result<AuthenticOutcome> run_authentic(AuthenticShell& shell,
                                              const AuthenticObserver& observer) {
    auto started = start_authentic(shell.settings, shell.notice, shell.data_folder,
                                   shell.module_active, shell.first_start);
    if (!started) return morvi::fail(started.error());
    // An empty game means start_authentic has already left the presentation, with Modern and the
    // notice set, so the result is "not quit" with no pass run.
    if (!*started) return AuthenticOutcome{false};

    AuthenticLoop loop;
    loop.game = std::move(*started);
    // The kept saves belong to the main loop; the game only gets the pointer.
    loop.game->kept_saves = shell.kept_saves;
    loop.drivers.set_menu_sounds(shell.settings.menu_sounds);
    loop.clock.m = shell.refresh_multiple;
    loop.clock.last_instant = shell.now();
    print_info_line(started_line);

    bool modern = false;
    auto outcome = run_passes(shell, loop, observer, modern);
    // Scores that no save could write would end with the presentation.
    loop.game->finish_saves();
    // Only a return through the setting hands the game's notice back, and only when the game has
    // one.
    if (modern) hand_back_authentic(*loop.game, shell.notice);
    return outcome;
}

}  // namespace main
