// The preview's loop: its start from the disk image with the stored scores, the time owed and
// its ticks (one PAL frame each, with its picture, scores and sound), the pause menu, and the
// presentation in the window.
#include "morvi/app/main/slv_loop.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <thread>
#include <utility>

#include "morvi/app/errors.hpp"
#include "morvi/app/main/display.hpp"
#include "morvi/app/main/shell.hpp"
#include "morvi/app/menu_draw.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/present.hpp"
#include "morvi/app/widgets.hpp"
#include "morvi/audio/device.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/engine_c/decrunch.hpp"
#include "morvi/engine_c/game.hpp"
#include "morvi/engine_c/hiscore.hpp"
#include "morvi/render/viewport.hpp"

namespace main {
namespace {

// At most this many ticks a pass; together with the clock's cap this bounds the catch-up.
constexpr int max_ticks_per_pass = 5;
constexpr std::string_view scores_file_name = "cslv_scores.bin";

void hand_off_sound(audio::Device& device, const SidRegisters& live) {
    device.with_mixer([&live](AudioMixer& mixer) {
        mixer.set_mix_second(false);
        mixer.music().set_live(live);
    });
}

void silence(const SlvShell& shell) {
    if (shell.audio) hand_off_sound(*shell.audio, SidRegisters{});
}

// Registers $D400-$D418 as the music driver last wrote them.
SidRegisters music_registers(const engine_c::EngineCMachine& machine) {
    SidRegisters live{};
    std::copy_n(machine.music.sid.begin(), live.size(), live.begin());
    return live;
}

// Why a frame stopped: the address the host stopped at, else the frame's own text.
SlvOutcome stop_of(const SlvLoop& loop, std::string text) {
    if (loop.host.stopped_at) return slv_outcome::Unported{*loop.host.stopped_at};
    return slv_outcome::Stopped{std::move(text)};
}

void print_failed_save(const std::filesystem::path& path, std::string_view why) {
    print_error_line(
        fmt::format("could not save the Silvara high scores to {}: {}", path.string(), why));
}

// The block merged into what the file holds at the time (this run's new entries into that
// table, see hiscore::merge_saved_blocks). A file that the start would pass over (not 150
// bytes, unreadable) is written over.
std::vector<std::uint8_t> merged_with_file(
    const std::filesystem::path& path, const std::optional<engine_c::hiscore::EntryPlaces>& places,
    std::span<const std::uint8_t> base, std::span<const std::uint8_t> scores) {
    const auto theirs = read_slv_scores(path);
    if (!theirs || scores.size() != slv_scores_size) return {scores.begin(), scores.end()};
    return engine_c::hiscore::merge_saved_blocks(places, base, scores, *theirs);
}

// Another run on the same configuration folder may have saved since this one read the file:
// under the folder's lock the block goes into what the file holds now, and the edition's memory
// takes the merged block too, so that its tables show every run's scores.
void write_scores(const SlvShell& shell, SlvLoop& loop, const std::vector<std::uint8_t>& scores) {
    if (!loop.scores_path) return;
    const auto& path = *loop.scores_path;
    std::vector<std::uint8_t> merged;
    const auto written = fileio::rewrite_under_lock(
        path, loop.scores_wait,
        [&]() -> morvi::Result<fileio::Rewritten> {
            merged = merged_with_file(path, engine_c::hiscore::saved_places(*loop.machine),
                                      loop.scores_base, scores);
            return fileio::Rewritten(merged);
        },
        shell.kept_saves);
    if (!written) {
        loop.unsaved_scores = scores;
        return print_failed_save(path, written.error());
    }
    loop.unsaved_scores.reset();
    if (merged != scores) engine_c::hiscore::put_saved_block(*loop.machine, merged);
    loop.scores_base = std::move(merged);
}

// The preview ends with a block that no save could write: it goes to the run's kept saves,
// merged at each later attempt into what the file holds then.
void keep_with_run(const SlvShell& shell, const SlvLoop& loop, std::vector<std::uint8_t> scores) {
    if (!shell.kept_saves || !loop.scores_path) return;
    const auto& path = *loop.scores_path;
    auto rewrite = [path, places = engine_c::hiscore::saved_places(*loop.machine),
                    base = loop.scores_base,
                    scores = std::move(scores)]() -> morvi::Result<fileio::Rewritten> {
        return fileio::Rewritten(merged_with_file(path, places, base, scores));
    };
    shell.kept_saves->keep({path, std::move(rewrite),
                            [path](const std::string& why) { print_failed_save(path, why); },
                            nullptr});
}

// One 50 Hz tick: the input, the frame with its picture, the scores the edition saved and the
// music; the outcome when the frame stopped.
std::optional<SlvOutcome> run_tick(const SlvShell& shell, SlvLoop& loop) {
    slv_tick_input(*loop.machine, loop.held, shell.bindings, loop.typed);

    loop.host.stopped_at.reset();
    const auto frame = shell.main_step
                           ? loop.machine->run_frame(loop.program, loop.host, shell.main_step)
                           : loop.machine->run_frame(loop.program, loop.host);
    if (!frame) {
        silence(shell);
        return stop_of(loop, frame.error());
    }
    engine_c::SlvView view = engine_c::render::tick_view(*loop.machine);
    engine_c::render::draw_tick(view, loop.tick_frame.view());
    loop.previous = std::exchange(loop.current, std::move(view));
    ++loop.rendered;

    if (auto scores = std::exchange(loop.program.scores_out, std::nullopt)) {
        write_scores(shell, loop, *scores);
    }
    if (shell.audio) hand_off_sound(*shell.audio, music_registers(*loop.machine));
    return std::nullopt;
}

// The picture between ticks when smooth motion asks for it, else the tick's own picture.
void compose_output(const SlvShell& shell, SlvLoop& loop) {
    const engine_c::game::BlendSetting blend{
        .menu_open = loop.menu.has_value(),
        .refresh_multiple = static_cast<int>(loop.clock.m),
        .refresh_rate = loop.clock.refresh_hz,
        .enhanced = shell.settings.mode == PlayMode::Enhanced,
        .smooth_motion = shell.settings.smooth_motion,
        .have_views = loop.previous.has_value() && loop.current.has_value(),
    };
    if (engine_c::game::blending_applies(blend)) {
        const double fraction = static_cast<double>(loop.clock.owed.count()) /
                                static_cast<double>(loop.clock.period_ns);
        engine_c::game::draw_blended(*loop.previous, *loop.current, fraction,
                                     loop.output_frame.view());
        return;
    }
    loop.output_frame.pixels = loop.tick_frame.pixels;
}

// The frame scaled as the setting `scaling` asks, the game's play-area crops aside.
morvi::Result<void> present(SlvShell& shell, SlvLoop& loop) {
    const Viewport viewport = output_viewport(
        shell.renderer, static_cast<std::uint8_t>(shell.settings.scaling), false, false);
    return present_output(shell.presenter, shell.renderer, viewport, shell.settings.crt,
                          loop.output_frame.view());
}

void nap(const SlvShell& shell, Nanos length) {
    if (shell.sleep) {
        shell.sleep(length);
    } else {
        std::this_thread::sleep_for(length);
    }
}

// The start: the disk image read and unpacked, the machine and main program built with the
// stored scores. The text of what went wrong otherwise.
morvi::Result<std::unique_ptr<SlvLoop>> start(const SlvShell& shell) {
    auto loop = std::make_unique<SlvLoop>();
    loop->scores_path = slv_scores_path();

    // No disk image comes near the limit of the files a player may add.
    auto read = morvi::read_file_limited(shell.disk, modules::max_input_file);
    if (!read)
        return morvi::fail(fmt::format("cannot read {}: {}", shell.disk.string(), read.error()));
    if (!read->fits()) {
        return morvi::fail(fmt::format("cannot read {}: the file is larger than {} bytes",
                                       shell.disk.string(), modules::max_input_file));
    }
    auto image = engine_c::decrunch::load_slv_program(read->bytes);
    if (!image) return morvi::fail(image.error());

    std::optional<std::vector<std::uint8_t>> scores;
    if (loop->scores_path) {
        if (const auto stored = read_slv_scores(*loop->scores_path)) {
            scores.emplace(stored->begin(), stored->end());
        }
    }
    auto machine = engine_c::EngineCMachine::build(*image);
    if (!machine) return morvi::fail(machine.error());
    loop->machine = std::make_unique<engine_c::EngineCMachine>(std::move(*machine));
    // The block this run starts from: the stored one, else the edition's own.
    loop->scores_base = scores ? *scores : engine_c::hiscore::saved_block(*loop->machine);
    loop->program = engine_c::MainProgram::begin(*loop->machine, std::move(scores));
    loop->drivers.set_menu_sounds(shell.settings.menu_sounds);
    loop->clock.m = shell.refresh_multiple;
    loop->clock.restart(shell.now(), window_refresh_hz(shell.window));
    print_info_line(fmt::format("Silvara preview: {}", shell.disk.string()));
    return loop;
}

}  // namespace

std::uint32_t SlvHost::unported_subroutine(engine_c::EngineCMachine& machine, morvi::Addr address,
                                           std::uint32_t registers) {
    if (!machine.failure) stopped_at = address;
    return host_.unported_subroutine(machine, address, registers);
}

void SlvHost::unported_irq(engine_c::EngineCMachine& machine, morvi::Addr vector,
                           const engine_c::EngineCLayout& layout) {
    if (!machine.failure) stopped_at = vector;
    host_.unported_irq(machine, vector, layout);
}

std::optional<std::filesystem::path> slv_scores_path() {
    auto path = datadir::controls_conf_path();
    if (!path) return std::nullopt;
    path->replace_filename(scores_file_name);
    return path;
}

std::optional<SlvScores> read_slv_scores(const std::filesystem::path& path) {
    const auto read = morvi::read_file_limited(path, slv_scores_size);
    if (!read || !read->fits() || read->bytes.size() != slv_scores_size) return std::nullopt;
    SlvScores scores{};
    std::ranges::copy(read->bytes, scores.begin());
    return scores;
}

namespace {

// Pass after pass until the preview ends, for whatever reason.
SlvOutcome run_passes(SlvShell& shell, SlvLoop& loop, const SlvObserver& observer) {
    for (;;) {
        const Instant pass_start = shell.now();
        loop.clock.m = shell.refresh_multiple;
        loop.clock.account(pass_start, [&shell] { return window_refresh_hz(shell.window); });
        loop.clock.last_instant = pass_start;

        if (loop.menu) loop.menu->settings = shell.settings;

        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (slv_event(shell, loop, event) == EventOutcome::Quit) return slv_outcome::Quit{};
        }
        apply_slv_changes(shell, loop);

        if (std::exchange(loop.pending.quit_to_title, false)) {
            silence(shell);
            return slv_outcome::Back{};
        }

        if (loop.menu) {
            // Paused: nothing is owed, so closing the menu brings no burst of ticks.
            loop.clock.owed = Nanos(0);
            silence(shell);
        } else {
            for (int n = 0; n < max_ticks_per_pass && loop.clock.tick_due(); ++n) {
                loop.clock.pay_tick();
                if (auto stopped = run_tick(shell, loop)) return std::move(*stopped);
            }
        }

        compose_output(shell, loop);
        if (loop.menu) {
            draw_menu_over(loop.output_frame.view(), *loop.menu, shell.bindings, shell.controller,
                           shell.started, pass_start);
        }
        if (auto shown = present(shell, loop); !shown) return slv_outcome::Failed{shown.error()};
        if (observer) observer(loop);

        const Nanos took = std::chrono::duration_cast<Nanos>(shell.now() - pass_start);
        const Nanos period(loop.clock.period_ns);
        if (took < std::chrono::milliseconds(1) && loop.clock.owed + loop.clock.slack < period) {
            nap(shell, std::min(period - loop.clock.owed, Nanos(1'000'000)));
        }
    }
}

}  // namespace

SlvOutcome run_slv_preview(SlvShell& shell, const SlvObserver& observer) {
    auto started = start(shell);
    if (!started) return slv_outcome::Stopped{started.error()};
    SlvLoop& loop = **started;
    auto outcome = run_passes(shell, loop, observer);
    // Scores that no save could write would end with the preview.
    if (auto unsaved = std::move(loop.unsaved_scores)) write_scores(shell, loop, *unsaved);
    if (auto unsaved = std::move(loop.unsaved_scores)) {
        keep_with_run(shell, loop, std::move(*unsaved));
    }
    return outcome;
}

}  // namespace main
