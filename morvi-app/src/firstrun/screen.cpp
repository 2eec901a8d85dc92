// The first-start screen: its loop with keys, typed and pasted paths, drops, the file dialog
// and the job it polls; its picture; and the presentation of that picture in the window.
#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include "detail/draw_basics.hpp"
#include "morvi/app/errors.hpp"
#include "morvi/app/filedialog.hpp"
#include "morvi/app/firstrun.hpp"
#include "morvi/app/hints.hpp"
#include "morvi/app/present.hpp"
#include "morvi/app/text.hpp"
#include "morvi/app/widgets.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/base/utf8.hpp"
#include "morvi/render/framebuffer.hpp"

namespace firstrun {
namespace {

// Palette indices that framebuffer::c64_colour turns into pixel colours.
constexpr unsigned white = 1, cyan = 3, yellow = 7, grey = 12;

// The path field shows the end of a long path.
constexpr std::size_t field_chars = 33;
// Status lines are cut to the width of the text grid's inner columns.
constexpr std::size_t status_chars = 34;

constexpr std::string_view replacement_utf8 = "\xEF\xBF\xBD";

// Centred in the 304 pixels from x 40.
std::int64_t centred_x(std::string_view text) {
    const auto n = static_cast<std::int64_t>(text::char_count(text));
    // Eight pixels per character, rounded down so text wider than 304 pixels starts left of 40.
    // For "STARTING THE GAME" (17 characters): (304 - 136) / 2 + 40 = 124, the x that draw_status
    // uses for that line.
    return morvi::floor_div(304 - 8 * n, std::int64_t{2}) + 40;
}

// Draws text at pixel position x, y in one of the palette colours above.
void draw(std::span<std::uint32_t> frame, std::int64_t x, std::int64_t y, std::string_view text,
          unsigned colour) {
    framebuffer::draw_text(frame, x, y, text, framebuffer::c64_colour(colour));
}

// The byte of two hexadecimal digits (either case), or none.
std::optional<char> hex_byte(std::string_view digits) {
    // from_chars reads as many hex digits as it can, so the size and stop checks are what reject
    // "4", "4G" or a lone "%".
    unsigned value = 0;
    const auto* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
    if (digits.size() != 2 || error != std::errc{} || stop != end) return std::nullopt;
    return static_cast<char>(value);
}

// Percent escapes to their bytes, the bytes read as UTF-8 with broken sequences as U+FFFD.
std::string url_decode(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is kept as a literal character. substr is always
        // within range here because i + 1 is at most text.size().
        const auto escaped = text[i] == '%' ? hex_byte(text.substr(i + 1, 2)) : std::nullopt;
        if (escaped) {
            bytes.push_back(*escaped);
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    std::string out;
    // Second pass: each valid sequence is copied as it stands. An invalid one is replaced and
    // skipped by the length that decode reports, so a malformed escape cannot put broken UTF-8
    // into the path.
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto decoded = utf8::decode(bytes, pos);
        out +=
            decoded.valid ? std::string_view(bytes).substr(pos, decoded.length) : replacement_utf8;
        pos += decoded.length;
    }
    return out;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

// While a job runs, only the wait hint is shown, matching handle_key, which ignores navigation
// keys then. The paste hint is offered only on the path field, the one row where filter_typed_text
// accepts text.
std::vector<HintItem> hint_items(const FirstRunState& state) {
    if (state.job) return {hints::text_hint("PLEASE", "WAIT")};
    std::vector<HintItem> items{hints::text_hint("UP/DN", "MOVE"),
                                hints::text_hint("ENTER", "SELECT"),
                                hints::text_hint("ESC", "QUIT")};
    if (state.selected == FirstRunRow::PathField) {
        items.push_back(hints::text_hint("CTRL+V", "PASTE"));
    }
    // Four items are wider than the frame: the row is fitted rather than cut off mid-word.
    return hints::fit_hints(std::move(items), hints::full_frame);
}

// Status lines start at text row 19 (y 188) and go down two rows at a time, so at most three
// non-empty lines are drawn, at y 188, 204 and 220.
void draw_status(std::span<std::uint32_t> frame, const FirstRunState& state,
                 std::uint32_t frame_counter) {
    if (const auto* lines = std::get_if<status::Lines>(&state.status)) {
        std::int64_t row = 19;
        unsigned colour = yellow;
        for (const auto& line : lines->lines) {
            // status_lines puts an empty line between title and hint, so the title is drawn in
            // yellow and every line after the gap in white.
            if (line.empty()) {
                colour = white;
                continue;
            }
            if (row > 23) break;
            const auto shown = text::take_chars(line, status_chars);
            draw(frame, centred_x(shown), 8 * row + 36, shown, colour);
            row += 2;
        }
    } else if (const auto* busy = std::get_if<status::Busy>(&state.status)) {
        const auto wrapped = text::wrap_lines(busy->text);
        for (std::size_t i = 0; i < wrapped.size(); ++i) {
            draw(frame, centred_x(wrapped[i]), 188 + 8 * static_cast<std::int64_t>(i), wrapped[i],
                 yellow);
        }
        // One to three dots cycle with the frame counter, changing every 12 frames. Padding to
        // three characters keeps the width, and so the centred x, fixed so the dots do not shift.
        std::string dots((frame_counter / 12) % 4, '.');
        dots.resize(3, ' ');
        draw(frame, centred_x(dots), 204, dots, yellow);
    } else if (std::holds_alternative<status::Starting>(state.status)) {
        draw(frame, 124, 188, "STARTING THE GAME", cyan);
    }
}

// data_folder is captured by value, so the detached worker does not read state after the screen
// has moved on.
void start_search(FirstRunState& state) {
    start_job(state, "SEARCHING THIS COMPUTER",
              [folder = state.data_folder](morvi::Sender<FirstRunReport> sender) {
                  search_disk_images(std::move(sender), folder);
              });
}

}  // namespace

// Runs body on a detached thread that owns the sending end, and keeps the receiving end in
// state.job for poll_job. The job and the busy text are set only once the thread has started.
void start_job(FirstRunState& state, std::string busy, const JobBody& body) {
    auto [sender, receiver] = morvi::make_channel<FirstRunReport>();
    try {
        std::thread([body, sender = std::move(sender)]() mutable {
            // The sender moves into the body, so a body that an internal error or an exception
            // ends drops it on the way out and the screen sees the worker gone.
            main::run_worker([&] { body(std::move(sender)); }, [] {});
        }).detach();
    } catch (const std::system_error& error) {
        morvi::internal_error(std::string("could not start a first-start job: ") + error.what());
    }
    // Replacing an earlier receiver drops it; callers check state.job before starting, so one job
    // runs at a time.
    state.job = std::move(receiver);
    state.status = status::Busy{std::move(busy)};
}

// Called once per frame. While the worker is still running, nothing changes.
void poll_job(FirstRunState& state) {
    if (!state.job) return;
    auto polled = state.job->poll();
    if (polled.state == morvi::PollState::Waiting) return;
    // A finished or vanished worker clears the job, which lets keys, typing and drops through
    // again.
    state.job.reset();
    // Closed with no value means the worker ended without sending a report.
    if (polled.state == morvi::PollState::Closed) {
        state.status = status::Lines{
            status_lines("COULD NOT UNPACK THE DISK IMAGE", "RESTART THE GAME AND TRY AGAIN")};
    } else if (auto& report = *polled.value; report) {
        state.status = status::Lines{std::move(*report)};
    } else {
        state.status = status::Starting{};
    }
}

namespace {

// Removes the last character of the path field, a whole UTF-8 sequence.
void erase_last_char(std::string& text) {
    // last holds the start of the final sequence. For "aé" (61 C3 A9), sequences start at 0 and 1,
    // so the text is cut to "a". Empty text stays empty.
    std::size_t last = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        last = pos;
        pos += utf8::decode(text, pos).length;
    }
    text.resize(text.empty() ? 0 : last);
}

// Only the first line of the clipboard is used, and it goes through filter_typed_text, so pasting
// obeys the same row and busy rules as typing.
void paste(FirstRunState& state) {
    char* clipboard = SDL_GetClipboardText();
    if (!clipboard) return;
    std::string_view line(clipboard);
    line = line.substr(0, line.find('\n'));
    // Clipboard text with CRLF line ends would otherwise keep a stray carriage return.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    filter_typed_text(state, line);
    // line views the clipboard buffer, so it is freed only after filtering has copied what it
    // keeps.
    SDL_free(clipboard);
}

void toggle_fullscreen(SDL_Window* window) {
    // Toggles between a window and desktop-sized fullscreen.
    const bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    // A failure leaves the window as it is.
    (void)SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Four rows, wrapping around. A step of 3 is one row back: (0 + 3) % 4 = 3.
FirstRunRow row_after(FirstRunRow row, int step) {
    return static_cast<FirstRunRow>((static_cast<int>(row) + step) % 4);
}

// The file dialog is only flagged here. run_first_start opens it after the current batch of events
// is handled.
void activate(FirstRunState& state, bool& dialog) {
    switch (state.selected) {
        case FirstRunRow::ChooseFile:
            dialog = true;
            return;
        case FirstRunRow::PathField:
            if (text::trim_white_space(state.path_text).empty()) {
                state.status = status::Lines{
                    status_lines("NO PATH TYPED YET", "TYPE OR PASTE IT, OR DROP IT HERE")};
                return;
            }
            start_import(state, normalize_path(state.path_text));
            return;
        case FirstRunRow::Search:
            start_search(state);
            return;
        // Quit is handled in handle_key before activate is called.
        case FirstRunRow::Quit:
            return;
    }
}

enum class Outcome : std::uint8_t { Stay, Leave };

// Escape, paste and F11 work even while a job runs; pasting is then dropped by filter_typed_text.
// Every other key waits until the job ends.
Outcome handle_key(FirstRunState& state, const SDL_KeyboardEvent& key, SDL_Window* window,
                   bool& dialog) {
    const SDL_Keycode code = key.keysym.sym;
    const auto mods = key.keysym.mod;
    const bool idle = !state.job;
    if (code == SDLK_ESCAPE) return Outcome::Leave;
    // Ctrl+V, or the GUI (command) key with V, or Shift+Insert.
    if ((code == SDLK_v && (mods & (KMOD_CTRL | KMOD_GUI))) ||
        (code == SDLK_INSERT && (mods & KMOD_SHIFT))) {
        paste(state);
        return Outcome::Stay;
    }
    if (code == SDLK_F11) {
        toggle_fullscreen(window);
        return Outcome::Stay;
    }
    if (!idle) return Outcome::Stay;
    switch (code) {
        case SDLK_DOWN:
        case SDLK_TAB:
            state.selected = row_after(state.selected, 1);
            break;
        case SDLK_UP:
            state.selected = row_after(state.selected, 3);
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (state.selected == FirstRunRow::Quit) return Outcome::Leave;
            activate(state, dialog);
            break;
        case SDLK_BACKSPACE:
            if (state.selected == FirstRunRow::PathField) erase_last_char(state.path_text);
            break;
        default:
            break;
    }
    return Outcome::Stay;
}

// The text of a drop event, freed here; none for the drops that carry no text.
std::optional<std::string> take_drop(const SDL_Event& event) {
    if (event.type != SDL_DROPFILE && event.type != SDL_DROPTEXT) return std::nullopt;
    // Drops without a file or text pointer, such as the begin and end markers of a drop, yield
    // none.
    if (!event.drop.file) return std::nullopt;
    std::string text(event.drop.file);
    SDL_free(event.drop.file);
    return text;
}

// The modal dialog. Events that queued up while it was open are thrown away, except drops and
// a request to close the window, which must not be lost: true then.
bool run_dialog(FirstRunState& state) {
    // Text input is paused so that typing in the native dialog does not reach the path field.
    SDL_StopTextInput();
    const auto chosen = filedialog::choose_file(FileDialogKind::GameDisk);
    SDL_StartTextInput();
    if (!chosen) {
        state.status =
            status::Lines{status_lines("NO FILE CHOSEN", "DROP IT HERE OR TYPE ITS PATH")};
    } else if (!state.job) {
        state.path_text = chosen->string();
        start_import(state, *chosen);
    }
    // Pumping first collects what queued while the dialog was modal. Once a chosen file has
    // started an import, accept_path ignores later drops.
    SDL_PumpEvents();
    bool quit = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) quit = true;
        if (auto dropped = take_drop(event)) accept_path(state, *dropped);
    }
    return quit;
}

}  // namespace

// The field shows the text as given, and the import gets the normalized path.
void accept_path(FirstRunState& state, std::string_view text) {
    if (state.job) return;
    state.path_text = std::string(text);
    start_import(state, normalize_path(text));
}

// Ignored unless the path field is selected and no job runs. Any call clears the status, even if
// no character was kept.
void filter_typed_text(FirstRunState& state, std::string_view text) {
    if (state.selected != FirstRunRow::PathField || state.job) return;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = utf8::decode(text, pos);
        const char32_t c = decoded.code_point;
        // Keeps printable code points and drops C0 controls, DEL and the C1 range 128 to 159, so
        // tabs and newlines never enter the field.
        if (c >= 32 && (c < 127 || c > 159)) state.path_text += text.substr(pos, decoded.length);
        pos += decoded.length;
    }
    state.status = status::None{};
}

Path normalize_path(std::string_view text) {
    std::string_view trimmed = text::trim_white_space(text);
    while (!trimmed.empty() && is_quote(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && is_quote(trimmed.back())) trimmed.remove_suffix(1);
    std::string result(text::trim_white_space(trimmed));
    if (result.size() >= 7 && result.starts_with("file://")) {
        std::string_view rest = std::string_view(result).substr(7);
        while (rest.starts_with("localhost")) rest.remove_prefix(9);
        result = url_decode(rest);
        // A URL path of a drive: /C:/x.d64 is C:/x.d64.
        if (result.size() > 3 && result[0] == '/' && result[2] == ':') result.erase(0, 1);
    }
    // Without a home folder, "~/x.d64" is kept literally.
    if (result.size() >= 2 && result.starts_with("~/")) {
        if (const auto home = home_folder()) return *home / result.substr(2);
    }
    return Path(result);
}

// The path and data folder are copied into the job, as in start_search.
void start_import(FirstRunState& state, const Path& path) {
    start_job(state, "CHECKING THE DISK IMAGE",
              [path, folder = state.data_folder](morvi::Sender<FirstRunReport> sender) {
                  import_worker(std::move(sender), path, folder);
              });
}

// Draws into a frame that is first cleared to opaque black. blink is 0 or 1 and flashes the
// selected button.
void draw_screen(std::span<std::uint32_t> frame, const FirstRunState& state, unsigned blink,
                 std::uint32_t frame_counter) {
    std::fill(frame.begin(), frame.end(), framebuffer::opaque_black);
    widgets::draw_title_box(frame, {1, 0, 38, 25}, true, "FIRST START");
    draw(frame, 72, 60, "THE GAME NEEDS YOUR DISK IMAGE", white);
    draw(frame, 136, 76, "(.G64 OR .D64)", grey);
    const auto row = state.selected;
    widgets::draw_button(1, 38, frame, 92, "CHOOSE FILE...", row == FirstRunRow::ChooseFile, blink);
    const std::string_view prompt = "OR DROP IT HERE OR TYPE ITS PATH:";
    draw(frame, centred_x(prompt), 116, prompt, grey);
    // Only the last 33 characters fit: a 40-character path skips its first 7.
    const auto length = text::char_count(state.path_text);
    const auto shown = text::to_font_text(
        text::skip_chars(state.path_text, length > field_chars ? length - field_chars : 0));
    widgets::draw_text_field(1, frame, 132, 2, 34, shown,
                             row == FirstRunRow::PathField && !state.job);
    widgets::draw_button(1, 38, frame, 148, "SEARCH THIS COMPUTER", row == FirstRunRow::Search,
                         blink);
    widgets::draw_button(1, 38, frame, 164, "QUIT", row == FirstRunRow::Quit, blink);
    draw::divider(frame, 1, 38, 17);
    draw_status(frame, state, frame_counter);
    hints::draw_hint_bar(frame, hints::full_frame, hint_items(state), std::nullopt);
}

// scaling 0 shows all 272 rows; other values show rows 8 to 263. Value 2 always scales by a
// fraction; otherwise a whole-number scale is used when at least 1x fits.
Viewport screen_viewport(std::uint8_t scaling, std::int64_t output_w, std::int64_t output_h) {
    const bool whole_frame = scaling == 0;
    const std::int64_t height = whole_frame ? 272 : 256;
    Viewport view;
    view.src_x = 0;
    view.src_y = whole_frame ? 0 : 8;
    view.src_w = 384;
    view.src_h = static_cast<std::uint32_t>(height);

    const std::int64_t w = output_w;
    const std::int64_t h = output_h;
    // At 1920x1080 with the whole frame: s = min(5, 3) = 3, giving 1152x816 at (384, 132).
    const std::int64_t s = std::min(w / 384, h / height);
    std::int64_t dst_w = 0;
    std::int64_t dst_h = 0;
    if (scaling != 2 && s >= 1) {
        dst_w = 384 * s;
        dst_h = height * s;
    } else {
        const double f = std::min(static_cast<double>(w) / 384.0,
                                  static_cast<double>(h) / static_cast<double>(height));
        // Clamped to the uint32 range, at least 1 pixel and at most the output size. A zero-sized
        // output gives 1x1 at the origin.
        const auto fit = [f](double size, std::int64_t output) {
            const double scaled = std::clamp(std::round(size * f), 0.0, 4294967295.0);
            const auto whole = static_cast<std::int64_t>(scaled);
            return whole == 0 ? std::int64_t{1}
                              : std::min(whole, std::max<std::int64_t>(output, 1));
        };
        dst_w = fit(384.0, w);
        dst_h = fit(static_cast<double>(height), h);
    }
    view.dst_w = static_cast<std::uint32_t>(dst_w);
    view.dst_h = static_cast<std::uint32_t>(dst_h);
    view.dst_x = static_cast<std::uint32_t>(dst_w > w ? 0 : (w - dst_w) / 2);
    view.dst_y = static_cast<std::uint32_t>(dst_h > h ? 0 : (h - dst_h) / 2);
    return view;
}

// Returns true once an import succeeds and false when the player quits or closes the window. Text
// input is started here and stopped on every way out.
morvi::Result<bool> run_first_start(SDL_Window* window, SDL_Renderer* renderer,
                                    Presenter& presenter, bool crt, std::uint8_t scaling,
                                    const Path& data_folder, std::optional<Path> initial_path) {
    FirstRunState state;
    state.data_folder = data_folder;
    // A path given at start is imported at once, just like a drop.
    if (initial_path) accept_path(state, initial_path->string());
    SDL_StartTextInput();
    const auto started = std::chrono::steady_clock::now();
    Framebuffer frame;
    const WidePanels no_panels;
    std::uint32_t frame_counter = 0;

    const auto leave = [](bool imported) -> morvi::Result<bool> {
        SDL_StopTextInput();
        return imported;
    };
    for (;;) {
        // Checked at the top of the loop, so the frame after a successful poll is not drawn.
        if (std::holds_alternative<status::Starting>(state.status)) return leave(true);

        bool dialog = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT:
                    return leave(false);
                case SDL_KEYDOWN:
                    if (handle_key(state, event.key, window, dialog) == Outcome::Leave) {
                        return leave(false);
                    }
                    break;
                case SDL_TEXTINPUT:
                    filter_typed_text(state, event.text.text);
                    break;
                // The renderer's textures are rebuilt when its device is reset.
                case SDL_RENDER_DEVICE_RESET:
                    presenter.recreate_textures();
                    break;
                default:
                    if (auto dropped = take_drop(event)) accept_path(state, *dropped);
                    break;
            }
        }
        // The dialog runs after the whole event batch, so keys queued behind Enter are handled
        // first.
        if (dialog && run_dialog(state)) return leave(false);
        poll_job(state);

        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        // The blink phase flips every 400 ms of wall time, independent of the frame rate.
        const auto blink = static_cast<unsigned>((elapsed.count() / 400) % 2);
        draw_screen(frame.view(), state, blink, frame_counter);

        int output_w = 0;
        int output_h = 0;
        // If the output size cannot be read, the frame is laid out as if the output were 384x272.
        if (SDL_GetRendererOutputSize(renderer, &output_w, &output_h) != 0) {
            output_w = 384;
            output_h = 272;
        }
        presenter.crt = crt;
        const auto presented = present::present_frame(presenter, renderer,
                                                      screen_viewport(scaling, output_w, output_h),
                                                      false, frame.view(), no_panels);
        if (!presented) {
            SDL_StopTextInput();
            return morvi::fail(presented.error());
        }
        ++frame_counter;
        SDL_RenderPresent(renderer);
        // Sleeps 8 ms per frame to pace the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
}

}  // namespace firstrun
