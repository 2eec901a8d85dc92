// The iteration's one frame: the picture of the running game's screen (the title, the game as
// the last tick left it or between the last two ticks, the legacy scene, or black), the notices
// over it, the open menu, and the presentation in the window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "morvi/app/hints.hpp"
#include "morvi/app/main/loop.hpp"
#include "morvi/app/menu_draw.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/wide.hpp"

struct ControllerState;

namespace main {

// Where the notices and the menu go: inside the play area when the window shows only that,
// else in the whole frame.
struct OverlayLayout {
    std::int64_t origin = 0;  // left edge of the notices' span
    std::int64_t width = 0;
    std::int64_t prompt_row = 0;
    std::int64_t notice_row = 0;
    hints::Area menu_area;
};
inline constexpr OverlayLayout game_view_layout{40, 304, 208, 224, {40, 36, 304, 200}};
inline constexpr OverlayLayout full_view_layout{0, 384, 256, 240, hints::full_frame};

inline constexpr std::string_view start_prompt = "PRESS JUMP OR FIRE";
inline constexpr std::string_view other_paused_notice = "OTHER PLAYER PAUSED";
inline constexpr std::string_view waiting_notice = "WAITING FOR THE OTHER PLAYER";
inline constexpr std::string_view press_when_ready_notice = "PRESS JUMP OR FIRE WHEN READY";
inline constexpr std::string_view other_ready_notice = "THE OTHER PLAYER IS READY";

// The share of the way from the last tick to the next that a frame drawn now shows, when
// frames are drawn between ticks: two snapshots, no menu, a windowed display (or one whose
// refresh is readable and no multiple of 50 Hz), enhanced mode with smooth motion. None
// otherwise.
std::optional<double> interpolation_alpha(const LoopState& loop, const TickClock& clock);

// The legacy model's picture of the state: the stage's background colour, the scene, the
// enemies, shots, items, debris and the player, and the black border around the play area.
void draw_legacy_scene(const GameState& state, std::span<std::uint32_t> frame);

// Whether the window shows the play area alone: a game in play, with no menu or its own PAUSED
// menu over it.
bool shows_game_view(const LoopState& loop);

// The notices over the picture while no menu is open: the network game's waiting and pause
// notices (hidden while the toast shows), the toast, and the prompt of a stage banner that
// waits for jump or fire.
void draw_notices(const LoopState& loop, const OverlayLayout& layout, Instant now,
                  std::span<std::uint32_t> frame);

// The open menu's context for one frame: the blink phase counts 400 ms steps from `started`.
MenuDrawContext menu_context(const LoopState& loop, const ControllerState& controller,
                             const OverlayLayout& layout, Instant started, Instant now);

}  // namespace main
