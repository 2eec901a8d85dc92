// The pieces the three loops share around their own event tables and pictures.
#include "morvi/app/main/shell.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "morvi/app/main/loop.hpp"
#include "morvi/app/menu_input.hpp"
#include "morvi/app/present.hpp"
#include "morvi/app/widgets.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/wide.hpp"

namespace main {
namespace {

// The menus' texts blink with this half-period.
constexpr std::int64_t blink_ms = 400;

// The Start button plays Escape's part while a binding is awaited, ending the wait in
// menu_button_down, so Start itself can never be bound from that screen.
constexpr std::uint32_t controller_start = SDL_CONTROLLER_BUTTON_START;

// A loop without a dispatch callback drops every action. The callback also gets the loop's menu,
// pending requests and bindings, so an action can change any of them.
void dispatch(const LoopMenu& loop, MenuAction action) {
    if (loop.dispatch) loop.dispatch(std::move(action), loop.menu, loop.pending, loop.bindings);
}

// An input byte equal to MenuInput::None, or a loop with no open menu, does nothing. With sound
// drivers the input goes through menu::handle_input, which also queues the click; without them the
// menu takes the input directly and stays silent.
void menu_input(const LoopMenu& loop, std::uint8_t input) {
    if (input == static_cast<std::uint8_t>(MenuInput::None) || !loop.menu) return;
    const auto in = static_cast<MenuInput>(input);
    dispatch(loop, loop.drivers ? menu::handle_input(*loop.menu, in, loop.bindings, *loop.drivers)
                                : loop.menu->input(in, loop.bindings));
}

// Back while a binding is awaited ends the wait, silently.
void end_binding_wait(const LoopMenu& loop) {
    // The Back input goes to the menu directly instead of through menu::handle_input, which is why
    // no click is queued.
    dispatch(loop, loop.menu->input(MenuInput::Back, loop.bindings));
}

}  // namespace

// Handles the events that every loop treats alike and returns nullopt for the rest, which the
// caller's own table then handles. Only releases are handled here, taking keys and buttons out of
// the held set; presses are left to the caller.
std::optional<EventOutcome> shared_event(const SDL_Event& event, HeldInputs& held,
                                         Presenter* presenter, const DroppedFile& dropped) {
    switch (event.type) {
        case SDL_QUIT:
            return EventOutcome::Quit;
        case SDL_KEYUP:
            held.remove(InputId::key(event.key.keysym.sym));
            return EventOutcome::Continue;
        case SDL_CONTROLLERBUTTONUP:
            held.remove(
                InputId::of(static_cast<std::int32_t>(PadKind::Button), event.cbutton.button));
            return EventOutcome::Continue;
        case SDL_RENDER_DEVICE_RESET:
            // A reset render device loses its textures, so the presenter, when there is one,
            // builds them again.
            if (presenter) presenter->recreate_textures();
            return EventOutcome::Continue;
        case SDL_DROPFILE:
            // The dropped callback runs only when it is set and the file name is present. The name
            // is freed right after it returns, so the callback must copy anything it keeps.
            if (dropped && event.drop.file) dropped(event.drop.file);
            SDL_free(event.drop.file);
            return EventOutcome::Continue;
        case SDL_DROPTEXT:
            // A dropped text carries its string in the same field, and it must be freed as well;
            // the text itself is ignored.
            SDL_free(event.drop.file);
            return EventOutcome::Continue;
        default:
            return std::nullopt;
    }
}

// F11 and Alt+Return count only on the first press. Repeat events are ignored, so holding the key
// cannot flip fullscreen back and forth. KMOD_ALT covers both Alt keys.
bool fullscreen_key(const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    return key.repeat == 0 &&
           (code == SDLK_F11 || (code == SDLK_RETURN && (key.keysym.mod & KMOD_ALT) != 0));
}

std::optional<bindings::AxisPress> stick_moved(const SDL_ControllerAxisEvent& axis,
                                               HeldInputs& held, ControllerState& controller) {
    // Only a connected pad pushed past bindings::axis_press marks the pad as the last input, so
    // small stick drift does not switch the hints over. The held set is updated whatever the
    // value.
    if (controller.pad_connected && std::abs(int{axis.value}) > bindings::axis_press) {
        controller.last_input_was_pad = true;
    }
    return bindings::update_axis_hold(held, axis.axis, axis.value);
}

void menu_key_down(const LoopMenu& loop, const SDL_KeyboardEvent& key) {
    if (!loop.menu) return;
    const SDL_Keycode code = key.keysym.sym;
    const bool repeat = key.repeat != 0;
    // While a binding is awaited, repeats are ignored, Escape ends the wait, and any other key is
    // bound to the awaited slot. Otherwise menu::key_input maps the key, and it drops repeats of
    // the non-direction inputs.
    if (loop.menu->waiting_for_binding) {
        if (repeat) return;
        if (code == SDLK_ESCAPE) {
            end_binding_wait(loop);
        } else {
            dispatch(loop, bindings::bind_key(*loop.menu, code, loop.bindings));
        }
        return;
    }
    menu_input(loop, menu::key_input(static_cast<std::uint32_t>(code), repeat));
}

void menu_stick(const LoopMenu& loop, const bindings::AxisPress& pushed) {
    if (!loop.menu) return;
    // The stick has no way to end a binding wait; a push is bound along with its direction kind.
    // Outside a wait, only the left stick maps: negative X gives Left and negative Y gives Up.
    if (loop.menu->waiting_for_binding) {
        dispatch(loop,
                 bindings::bind_pad_input(*loop.menu, pushed.kind, pushed.axis, loop.bindings));
        return;
    }
    menu_input(loop, menu::axis_input(pushed.axis, pushed.kind == PadKind::AxisNegative));
}

void menu_button_down(const LoopMenu& loop, std::uint32_t button) {
    if (!loop.menu) return;
    if (loop.menu->waiting_for_binding) {
        if (button == controller_start) {
            end_binding_wait(loop);
        } else {
            dispatch(loop,
                     bindings::bind_pad_input(*loop.menu, PadKind::Button, button, loop.bindings));
        }
        return;
    }
    menu_input(loop, menu::button_input(button));
}

MenuDrawContext menu_draw_context(const Bindings& bindings, const ScoreTable& scores,
                                  const ControllerState& controller, hints::Area view,
                                  Instant started, Instant now) {
    std::optional<std::string> pad_name;
    if (controller.controller) {
        if (const char* name = SDL_GameControllerName(controller.controller)) pad_name = name;
    }
    // A negative elapsed time counts as zero. The blink flips every blink_ms: 950 ms gives 950 /
    // 400 = 2, and 2 % 2 = 0; 1250 ms gives 3 and then 1.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
    return MenuDrawContext{
        .bindings = bindings,
        .scores = scores,
        .pad_name = std::move(pad_name),
        .blink = static_cast<unsigned>((std::max<std::int64_t>(ms, 0) / blink_ms) % 2),
        .view = view,
        .using_controller = controller.last_input_was_pad,
        .pad_family = controller.pad_family,
    };
}

void draw_menu_over(std::span<std::uint32_t> frame, const MenuState& menu, const Bindings& bindings,
                    const ControllerState& controller, Instant started, Instant now) {
    // The frame is dimmed before the menu is drawn, so the menu stays at full brightness over the
    // darkened picture. The menu gets an empty score table and the full frame as its area.
    menu_draw::dim_picture(frame);
    static const ScoreTable no_scores;
    menu_draw::draw_menu(
        frame, menu,
        menu_draw_context(bindings, no_scores, controller, hints::full_frame, started, now));
}

Viewport output_viewport(SDL_Renderer* renderer, std::uint8_t scaling, bool game_view, bool wide) {
    int out_w = 0;
    int out_h = 0;
    // A failed size query, or a zero or negative size, falls back to the framebuffer's own size,
    // so Viewport::compute never gets a zero dimension.
    if (SDL_GetRendererOutputSize(renderer, &out_w, &out_h) != 0 || out_w <= 0 || out_h <= 0) {
        out_w = static_cast<int>(framebuffer::width);
        out_h = static_cast<int>(framebuffer::height);
    }
    return Viewport::compute(scaling, game_view, static_cast<std::uint32_t>(out_w),
                             static_cast<std::uint32_t>(out_h), wide);
}

morvi::Result<void> present_output(Presenter& presenter, SDL_Renderer* renderer,
                                   const Viewport& viewport, Crt crt, bool widescreen,
                                   std::span<const std::uint32_t> frame, const WidePanels& panels) {
    // The CRT flag is set again on each call, so a settings change shows from the next frame on. A
    // failed present returns before SDL_RenderPresent, so nothing new is shown.
    presenter.crt = crt == Crt::On;
    if (auto shown =
            present::present_frame(presenter, renderer, viewport, widescreen, frame, panels);
        !shown) {
        return shown;
    }
    SDL_RenderPresent(renderer);
    return {};
}

morvi::Result<void> present_output(Presenter& presenter, SDL_Renderer* renderer,
                                   const Viewport& viewport, Crt crt,
                                   std::span<const std::uint32_t> frame) {
    // Widescreen is forced off, so the empty static panels are passed but never drawn.
    static const WidePanels no_panels;
    return present_output(presenter, renderer, viewport, crt, false, frame, no_panels);
}

}  // namespace main
