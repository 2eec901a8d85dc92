// The main loop: the tick clock's accounting at the top of every iteration, the menu kept in
// step, the events, the deferred requests with the quit, the ticks that are due, and one frame.
#include "morvi/app/main/loop.hpp"

#include <SDL.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "morvi/app/filedialog.hpp"
#include "morvi/app/main/authentic_loop.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/main/display.hpp"
#include "morvi/app/main/events.hpp"
#include "morvi/app/main/network.hpp"
#include "morvi/app/main/quit.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/main/slv_loop.hpp"
#include "morvi/app/main/updates.hpp"
#include "morvi/audio/device.hpp"
#include "morvi/base/internal_error.hpp"

namespace main {
namespace {

// A loop without vsync would spin: an iteration under 1 ms sleeps, never past the next tick.
void short_sleep(const TickClock& clock, Instant loop_top) {
    // An iteration that already took 1 ms or more sleeps not at all.
    if (Clock::now() - loop_top >= std::chrono::milliseconds(1)) return;
    // The time until the next tick is the period minus what is owed. With a 20 ms period and 19.6
    // ms owed, the nap is 0.4 ms. Once owed reaches the period, the nap is zero or less and
    // nothing sleeps.
    const Nanos until_tick = Nanos(clock.period_ns) - clock.owed;
    const Nanos nap = std::min(until_tick, Nanos(1'000'000));
    if (nap > Nanos(0)) std::this_thread::sleep_for(nap);
}

// The dialog runs modally: the sound pauses meanwhile, and what was typed or clicked into the
// window behind it is thrown away, all but the last file dropped on it.
std::optional<std::filesystem::path> choose_file_paused(RunResources& run, FileDialogKind kind) {
    // Without an audio device the id stays 0, and neither the pause nor the resume is called.
    const SDL_AudioDeviceID device = run.audio ? run.audio->id() : 0;
    if (device != 0) SDL_PauseAudioDevice(device, 1);
    auto chosen = filedialog::choose_file(kind);
    if (device != 0) SDL_PauseAudioDevice(device, 0);
    // Pumping first brings the events that piled up during the dialog into the queue, so the loop
    // below drains them all.
    SDL_PumpEvents();
    std::optional<std::filesystem::path> dropped;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type != SDL_DROPFILE && event.type != SDL_DROPTEXT) continue;
        // A later dropped file replaces an earlier one, so only the last is kept.
        if (event.type == SDL_DROPFILE && event.drop.file) dropped = event.drop.file;
        // Both drop kinds carry a string that SDL allocates. It is freed for each, after a file's
        // path has been copied.
        SDL_free(event.drop.file);
    }
    // A file chosen in the dialog wins over a dropped one.
    return chosen ? chosen : dropped;
}

}  // namespace

void TickClock::account(Instant now, const std::function<std::int32_t()>& read_refresh) {
    // The elapsed time is measured from last_instant and clamped at zero, so a clock reading
    // earlier adds nothing.
    const Nanos passed = std::max(Nanos(0), std::chrono::duration_cast<Nanos>(now - last_instant));
    Nanos::rep sum = 0;
    // An overflowing sum stops the program with an internal error instead of wrapping.
    if (__builtin_add_overflow(owed.count(), passed.count(), &sum)) {
        morvi::internal_error("the tick clock's owed time overflowed");
    }
    owed = Nanos(sum);
    // With m nonzero, slack is a quarter of exclusive_period_ns / m, capped at max_slack. For
    // example, 20,000,000 ns with m = 2 gives 2,500,000 ns.
    if (m != 0) {
        period_ns = exclusive_period_ns;
        slack = std::min(Nanos(exclusive_period_ns / m) / 4, max_slack);
    } else {
        period_ns = windowed_period_ns;
        slack = Nanos(0);
    }
    // The refresh rate is read from the window at most once per refresh_interval.
    if (now - refresh_read_at > refresh_interval) {
        refresh_read_at = now;
        refresh_hz = read_refresh();
    }
    // The cap bounds how many ticks a single iteration can catch up after a stall.
    owed = std::min(owed, max_owed);
}

// Slack lets a tick run a little early: 18 ms owed plus 2.5 ms slack reaches a 20 ms period.
bool TickClock::tick_due() const { return owed + slack >= Nanos(period_ns); }

// An early tick would push owed below zero, so it stops at zero instead.
void TickClock::pay_tick() { owed = std::max(owed - Nanos(period_ns), Nanos(0)); }

void TickClock::restart(Instant now, std::int32_t refresh) {
    last_instant = now;
    refresh_hz = refresh;
    refresh_read_at = now;
    // A restart forgets every owed tick.
    owed = Nanos(0);
}

morvi::Result<void> run_loop(RunResources& run, const RunHooks& run_hooks) {
    LoopState& loop = *run.loop;
    TickClock& clock = run.clock;
    // The hooks are built once and capture run by reference, which outlives the loop.
    LoopHooks hooks;
    hooks.apply_fullscreen = [&run](bool fullscreen, Display50Hz display_50hz) {
        return apply_fullscreen(run.window, fullscreen, display_50hz);
    };
    hooks.read_refresh = [&run] { return window_refresh_hz(run.window); };
    hooks.run_authentic = [&run]() -> morvi::Result<DeferredOutcome> {
        const auto shown = run_authentic_step(run, AuthenticFrom::MainLoop);
        if (!shown) return morvi::fail(shown.error());
        return shown->quit ? DeferredOutcome::Quit : DeferredOutcome::Continue;
    };
    hooks.choose_file = [&run](FileDialogKind kind) { return choose_file_paused(run, kind); };
    hooks.run_preview = [&run](const std::filesystem::path& disk) {
        return run_slv_step(run, disk);
    };
    for (;;) {
        const Instant now = Clock::now();
        clock.account(now, [&run] { return window_refresh_hz(run.window); });
        // The debug stage keys act on the ticks of the iteration that saw them.
        loop.frame_input.next_stage = 0;
        loop.frame_input.previous_stage = 0;
        loop.frame_input.toggle_god_mode = 0;
        loop.frame_input.toggle_infinite_lives = 0;
        sync_menu(loop);
        if (run.updater) poll_updates(*run.updater, loop);

        if (handle_events(run, apply_menu_action) == EventOutcome::Quit) {
            quit_path(loop);
            return {};
        }
        const auto deferred = run_deferred_step(loop, clock, hooks, now);
        if (!deferred) return morvi::fail(deferred.error());
        if (*deferred == DeferredOutcome::Quit) {
            quit_path(loop);
            return {};
        }
        // Next skips input, network, ticks and the frame for this iteration.
        if (*deferred == DeferredOutcome::Next) continue;
        gather_frame_input(loop);
        run_network_step(loop, {run.data_folder, run.modules_folder});

        // The ticks run inside on_module_data, and a failure there ends the loop with its result.
        if (auto went_on = on_module_data(loop, hooks,
                                          [&] {
                                              while (clock.tick_due()) run_tick(loop, clock);
                                          });
            !went_on) {
            return went_on;
        }
        morvi::Result<void> drawn;
        if (auto went_on = on_module_data(loop, hooks, [&] { drawn = draw_frame(run); });
            !went_on) {
            return went_on;
        }
        // A drawing error is checked only after on_module_data itself went on.
        if (!drawn) return drawn;
        if (run_hooks.after_frame) run_hooks.after_frame(run);
        // The sleep is measured from the top of this iteration.
        short_sleep(clock, now);
    }
}

}  // namespace main
