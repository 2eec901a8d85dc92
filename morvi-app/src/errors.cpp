// Error reporting: the failure line, the message box with last-error.txt, and the internal-error
// hook with its worker-thread guard.
#include "morvi/app/errors.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <thread>

#include "morvi/app/settings.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/base/streams.hpp"

namespace {

morvi::Result<void> sdl_message_box(const char* title, const char* text) {
    // SDL allows this box before SDL_Init; without a display it fails and says why.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) != 0) {
        return morvi::fail(SDL_GetError());
    }
    return {};
}

// Process-wide slots, set once when the run starts (the box also by tests).
std::atomic<main::MessageBox> message_box{sdl_message_box};
std::atomic<morvi::InternalErrorHook> previous_hook{nullptr};
std::atomic<std::thread::id> main_thread{};

// Set while a thread runs inside `run_worker`.
thread_local bool in_worker = false;
// Set while a thread runs the engine on a module's data inside an armed `ModuleGuard`.
thread_local bool module_guarded = false;

// Thrown by the hook to unwind a worker's body; deliberately no std::exception, so that a
// body's own handlers of library errors let it pass.
struct WorkerStopped {};

class WorkerScope {
public:
    WorkerScope() { in_worker = true; }
    ~WorkerScope() { in_worker = false; }
    WorkerScope(const WorkerScope&) = delete;
    WorkerScope& operator=(const WorkerScope&) = delete;
};

bool holds_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// The whole line in one write (see morvi::write_stream). Texts from outside (paths, disk names,
// module texts) reach the terminal without their control characters; the callers keep stored
// single-line texts on one line.
void write_line(morvi::StandardStream stream, std::string_view prefix, std::string_view text) {
    std::string line;
    line.reserve(prefix.size() + text.size() + 1);
    line.append(prefix).append(text::terminal_text(text, true)).push_back('\n');
    morvi::write_stream(stream, line);
}

}  // namespace

namespace main {

void exit_with_error(std::string text) {
    print_error_line(text);
    std::exit(1);
}

void print_error_line(std::string_view text) {
    write_line(morvi::StandardStream::Error, "morvi-app: ", text);
}

void print_info_line(std::string_view text) { write_line(morvi::StandardStream::Output, "", text); }

MessageBox set_message_box(MessageBox box) { return message_box.exchange(box); }

std::optional<std::filesystem::path> write_error_report(std::string_view text) {
    const auto settings = settings::settings_path();
    if (!settings || !settings->has_parent_path()) return std::nullopt;
    const auto report = settings->parent_path() / "last-error.txt";
    const std::string file = std::string(text) + '\n';
    // The atomic write creates the missing folders.
    if (!fileio::write_atomic(report, text::as_bytes(file))) return std::nullopt;
    return report;
}

morvi::Result<void> report_error(std::string_view text) {
    std::string box_text(text);
    if (const auto report = write_error_report(text)) {
        box_text += fmt::format("\n\nThis message was saved in {}", report->string());
    }
    if (holds_nul(box_text) || holds_nul(error_box_title)) {
        return morvi::fail("the message holds a NUL character");
    }
    const std::string title(error_box_title);
    return message_box.load()(title.c_str(), box_text.c_str());
}

std::string internal_error_text(std::string_view text, const std::source_location& where) {
    return fmt::format("{}{}:{}:{}\n{}", morvi::internal_error_prefix, where.file_name(),
                       where.line(), where.column(), text);
}

ModuleGuard::ModuleGuard(bool armed) : previous_(module_guarded) { module_guarded = armed; }

ModuleGuard::~ModuleGuard() { module_guarded = previous_; }

void internal_error_hook(std::string_view text, const std::source_location& where) {
    // No report and no diagnostic here: the stop of the module's game reports it.
    if (module_guarded) throw ModuleBroke{std::string(text), where};
    if (auto previous = previous_hook.load()) {
        previous(text, where);
    } else {
        morvi::print_internal_error(text, where);
    }
    if (std::this_thread::get_id() == main_thread.load()) {
        // The box is closed when this returns; the process then ends with status 101.
        (void)report_error(internal_error_text(text, where));
        return;
    }
    if (in_worker) throw WorkerStopped{};
}

void install_internal_error_hook() {
    main_thread.store(std::this_thread::get_id());
    const auto previous = morvi::set_internal_error_hook(internal_error_hook);
    // A second install keeps the first one's predecessor rather than chaining to itself.
    if (previous != internal_error_hook) previous_hook.store(previous);
}

int run_with_error_report(const std::function<morvi::Result<void>()>& run) {
    install_internal_error_hook();
    auto outcome = [&]() -> morvi::Result<void> {
        try {
            return run();
        } catch (const std::exception& e) {
            morvi::internal_error(fmt::format("an exception escaped the run: {}", e.what()));
        }
    }();
    if (outcome) return 0;
    print_error_line(outcome.error());
    (void)report_error(outcome.error());
    return 1;
}

void run_worker(const std::function<void()>& body, const std::function<void()>& on_stopped) {
    bool out_of_memory = false;
    {
        WorkerScope scope;
        try {
            try {
                body();
            } catch (const std::bad_alloc&) {
                out_of_memory = true;
            } catch (const std::exception& e) {
                morvi::internal_error(
                    fmt::format("an exception escaped a worker thread: {}", e.what()));
            }
        } catch (const WorkerStopped&) {
            on_stopped();
            return;
        }
    }
    // Outside the guard, so the internal error ends the program rather than the thread.
    if (out_of_memory) morvi::internal_error("memory ran out in a worker thread");
}

}  // namespace main
