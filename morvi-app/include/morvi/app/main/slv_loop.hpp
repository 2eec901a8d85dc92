// The Silvara preview's own loop on the main thread: the edition's machine and main program
// run one PAL frame a tick on the main loop's tick timing, the player's keys and controller
// become the C64's joystick and keyboard, the frame is drawn and handed to the window with the
// pause menu over it, the music reaches the audio callback, and the edition's high scores live
// in cslv_scores.bin.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "morvi/app/bindings.hpp"
#include "morvi/app/main/loop.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/driver_pair.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/render.hpp"
#include "morvi/render/framebuffer.hpp"

union SDL_Event;

namespace audio {
class Device;
}

// How a preview ended.
namespace slv_outcome {
// QUIT TO TITLE in the preview's menu: the main loop goes on without a word.
struct Back {
    bool operator==(const Back&) const = default;
};
// The window was closed: the whole run ends as on the main loop's own close.
struct Quit {
    bool operator==(const Quit&) const = default;
};
// The preview did not start, or a frame failed; the text says why.
struct Stopped {
    std::string text;
    bool operator==(const Stopped&) const = default;
};
// A frame reached edition code that has no native port yet, at this C64 address.
struct Unported {
    morvi::Addr address = 0;
    bool operator==(const Unported&) const = default;
};
// Frames could not be presented, more than 150 times in a row: the run ends with the error.
struct Failed {
    std::string error;
    bool operator==(const Failed&) const = default;
};
}  // namespace slv_outcome

using SlvOutcome = std::variant<slv_outcome::Back, slv_outcome::Quit, slv_outcome::Stopped,
                                slv_outcome::Unported, slv_outcome::Failed>;

// The edition's high-score table: a raw copy of its C64 memory $5192-$5227, and the whole of
// cslv_scores.bin.
inline constexpr std::size_t slv_scores_size = 150;
using SlvScores = std::array<std::uint8_t, slv_scores_size>;

namespace main {

// cslv_scores.bin beside controls.conf; none without a configuration folder.
std::optional<std::filesystem::path> slv_scores_path();
// The stored table: only a file of exactly 150 bytes counts; anything else is passed over
// without a word and the edition keeps its own table.
std::optional<SlvScores> read_slv_scores(const std::filesystem::path& path);

// A PC key that reaches the C64 keyboard: its SDL keycode and its place in the matrix
// (column: the byte of `key_matrix`, row: the bit).
struct SlvKey {
    std::int32_t keycode = 0;
    std::uint8_t column = 0;
    std::uint8_t row = 0;
};
// In the order the pairs are collected: the first pair decides the current key code.
inline constexpr std::array<SlvKey, 7> SLV_KEYS{{
    {0x31, 7, 0},        // "1"
    {0x40000059, 7, 0},  // keypad 1
    {0x32, 7, 3},        // "2"
    {0x4000005A, 7, 3},  // keypad 2
    {0x68, 3, 5},        // "h"
    {0x20, 7, 4},        // space
    {0x70, 5, 1},        // "p"
}};

// The default host, which stops the preview at code without a native port, with a note of
// the address it stopped at, so that the main loop can say the part is not done yet rather
// than that the preview failed.
class SlvHost final : public engine_c::EngineCHost {
public:
    std::uint32_t unported_subroutine(engine_c::EngineCMachine& machine, morvi::Addr address,
                                      std::uint32_t registers) override;
    void unported_irq(engine_c::EngineCMachine& machine, morvi::Addr vector,
                      const engine_c::EngineCLayout& layout) override;

    // The address of the first stop in this frame that was this host's; none otherwise.
    std::optional<morvi::Addr> stopped_at;

private:
    engine_c::EngineCDefaultHost host_;
};

// What the loop borrows from the main loop for one preview.
struct SlvShell {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    Presenter& presenter;
    Settings& settings;
    Bindings& bindings;
    ControllerState& controller;      // the menu's device follows the last input
    std::uint32_t& refresh_multiple;  // read each pass, written when fullscreen changes
    audio::Device* audio = nullptr;   // none: no sound device
    std::filesystem::path disk;       // the stored preview disk image
    Instant started{};                // the menus blink from here
    // The run's saves that outlived their tables, which every save of the preview writes first;
    // a block that the preview's end cannot write either joins them. None: it ends with the run.
    fileio::KeptSaves* kept_saves = nullptr;
    // The loop's clock and its short nap; tests run on time of their own.
    std::function<Instant()> now = Clock::now;
    std::function<void(Nanos)> sleep{};  // none: the thread sleeps
    // Another main-program step in place of the edition's own, for checks of the frame's ends.
    engine_c::EngineCMachine::MainStep main_step{};
};

// The preview's records, alive for one run of the loop.
struct SlvLoop {
    std::unique_ptr<engine_c::EngineCMachine> machine;
    engine_c::MainProgram program;
    SlvHost host;
    std::optional<std::filesystem::path> scores_path;  // none: scores are neither read nor kept
    // The score block as this run last read or wrote it, which tells the run's own changes
    // from another run's when the edition saves.
    std::vector<std::uint8_t> scores_base;
    // The last block the edition saved when no save could write it: the next save carries it
    // (the edition's memory holds it), and the end of the preview tries it once more, then
    // leaves it with the run's kept saves.
    std::optional<std::vector<std::uint8_t>> unsaved_scores;
    // How long a save waits for another run that holds the folder's lock.
    std::chrono::milliseconds scores_wait = fileio::save_lock_wait;
    Framebuffer tick_frame;
    Framebuffer output_frame;
    std::optional<engine_c::SlvView> current;
    std::optional<engine_c::SlvView> previous;
    std::uint64_t rendered = 0;  // frames rendered so far
    TickClock clock;
    HeldInputs held;
    std::vector<std::uint8_t> typed;  // characters typed since the last tick
    // Only the setting changes (the fullscreen keys' too) and QUIT TO TITLE are kept here.
    PendingActions pending;
    std::optional<MenuState> menu;
    // The menu's clicks go here; this loop never plays them.
    SoundDrivers drivers;
};

// The whole preview: its start from the disk image, then pass after pass until the player
// leaves it, closes the window, a frame stops or presenting fails for good.
SlvOutcome run_slv_preview(SlvShell& shell, const SlvObserver& observer = nullptr);

// Opens the pause menu afresh (the one a paused game shows) and lets go of every held input.
void open_slv_menu(const SlvShell& shell, SlvLoop& loop);

// One SDL event: Quit when the window was closed.
EventOutcome slv_event(SlvShell& shell, SlvLoop& loop, const SDL_Event& event);

// The queued setting changes in order, each followed by the mixer's gains and settings.conf.
void apply_slv_changes(SlvShell& shell, SlvLoop& loop);

// A tick's input on the machine: the joystick from the held actions, the keyboard matrix and
// current key from the held keys of SLV_KEYS (and item as space), and the typed characters
// queued, which are taken.
void slv_tick_input(engine_c::EngineCMachine& machine, const HeldInputs& held,
                    const Bindings& bindings, std::vector<std::uint8_t>& typed);

// The preview handed the run's window, records and sound, from the main loop.
SlvOutcome run_slv_step(RunResources& run, const std::filesystem::path& disk);

}  // namespace main
