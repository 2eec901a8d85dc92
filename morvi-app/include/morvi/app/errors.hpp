// The failures that end the program: one line for a failed job; a message box and the report
// file last-error.txt for a failed run and for an internal error on the main thread; and the
// guards that let an internal error end only a worker thread, or only a ROM module's game.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "morvi/base/result.hpp"

namespace main {

// The title of the message box: the game's title.
inline constexpr std::string_view error_box_title = "Dreamhop";

// Prints "morvi-app: {text}" on standard error and ends the process with status 1.
[[noreturn]] void exit_with_error(std::string text);

// Writes "morvi-app: {text}" and a line break to standard error: every error and warning line
// of the program goes out here. A line that cannot be written (standard error on a full device,
// a pipe whose reader has gone or has stopped reading) is dropped and nothing else changes.
void print_error_line(std::string_view text);
// Writes the text and a line break to standard output at once; a line that cannot be written
// is dropped in the same way.
void print_info_line(std::string_view text);

// Shows an error box; the error is the display system's text. The SDL box by default, so it
// may be called before SDL starts; tests replace it.
using MessageBox = morvi::Result<void> (*)(const char* title, const char* text);
// Installs a box and returns the previous one.
MessageBox set_message_box(MessageBox box);

// Writes the text and a newline to last-error.txt in the configuration folder, replacing what
// it held; the file's path, or none when there is no folder or the file cannot be written.
std::optional<std::filesystem::path> write_error_report(std::string_view text);

// Writes the text to last-error.txt in the configuration folder (when it can) and shows it
// in the box, with a note of where it was saved. Returns when the box has been closed, with
// the box's failure when none could be shown (a text with a NUL character shows none).
// Main thread only.
morvi::Result<void> report_error(std::string_view text);

// The report of an internal error: the headline, then the place in the source where it was
// detected, then its text.
std::string internal_error_text(std::string_view text, const std::source_location& where);

// An internal error met inside an armed `ModuleGuard`: its text and where it was detected.
// Thrown in place of ending the program; deliberately no std::exception, so that no library
// handler takes it for its own.
struct ModuleBroke {
    std::string text;
    std::source_location where;
};

// For its life, an internal error on the constructing thread unwinds as `ModuleBroke` when the
// guard is armed, rather than ending the program. It takes every internal error, a rule of the
// engine that a module's bytes break (a table pointed past the end of memory, an index no
// original image gives) as much as a fault of the program itself: the two cannot be told apart
// where they are met, which is why the stop keeps the place in its report. It is armed only
// through `main::on_module_data`, while a ROM module is played and the engine works on its data
// on the main thread; an internal error elsewhere (the menus, files, the network, worker
// threads) takes the hook's other ways (`internal_error_hook`): it ends the program, or only the
// worker thread inside `run_worker`. Guards nest: each restores the state it found. Only the
// run's hook looks at it.
class ModuleGuard {
public:
    explicit ModuleGuard(bool armed);
    ~ModuleGuard();
    ModuleGuard(const ModuleGuard&) = delete;
    ModuleGuard& operator=(const ModuleGuard&) = delete;

private:
    bool previous_;
};

// The process's internal-error hook during a run. Inside an armed `ModuleGuard` it throws
// `ModuleBroke` and nothing else happens. Otherwise it runs the hook that was installed before
// it, then: on the main thread reports the error, after which the process ends with status 101;
// on a thread inside `run_worker` ends that thread; on any other thread (a library's callback,
// which has no place to end) the process ends with status 101 as well.
void internal_error_hook(std::string_view text, const std::source_location& where);

// Installs `internal_error_hook`, keeping the current hook to run first, and takes the
// calling thread as the main thread.
void install_internal_error_hook();

// The run with its error reporting: installs the hook, runs, and on failure prints
// "morvi-app: {error}", reports it and gives status 1; success gives 0. An exception that
// escapes the run is an internal error.
int run_with_error_report(const std::function<morvi::Result<void>()>& run);

// The body of a worker thread. An internal error (or an exception escaping the body) ends
// only this thread: the body unwinds, `on_stopped` runs so that the owner's channel sees the
// end, and the function returns. Memory that runs out still ends the program.
void run_worker(const std::function<void()>& body, const std::function<void()>& on_stopped);

}  // namespace main
