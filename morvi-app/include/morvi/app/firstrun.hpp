// The first start: the screen that asks for the disk image when there is no game data, and
// its jobs, importing the player's disk image into the data folder and searching the computer
// for one. The jobs run on a worker thread (or the main thread for --import), never touch SDL
// and report once.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morvi/base/channel.hpp"
#include "morvi/base/result.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/render/viewport.hpp"

struct SDL_Renderer;
struct SDL_Window;
struct Presenter;

// A failed import as the player sees it.
struct DiskProblem {
    std::string title;   // what went wrong, one sentence
    std::string hint;    // what to do, one sentence
    std::string detail;  // the technical reason in parentheses, or empty

    DiskProblem(std::string title_text, std::string hint_text, std::string detail_text = {});
    bool operator==(const DiskProblem&) const = default;
};

// What a first-start job sends when it ends: none when the data folder was written and
// verified, else the status lines, an empty line separating the title's lines from the hint's.
using FirstRunReport = std::optional<std::vector<std::string>>;

namespace firstrun {

using Path = std::filesystem::path;

// The largest file that the import reads; exactly this size is accepted.
inline constexpr std::uint64_t max_disk_image_size = 4'194'304;

// How long an import waits for another run's import into the same data folder. That run holds
// the folder's lock while it writes, flushes and verifies the few data files: seconds on the
// slowest disk or network share. One that holds it for two minutes has hung, and this import
// fails rather than hang too.
inline constexpr std::chrono::milliseconds import_lock_wait{120'000};

// Reads, checks and extracts the disk image at `path` and writes the derived files into the
// data folder (created when missing) through ".part" files, then verifies the folder. None on
// success. Imports into one folder from several threads or processes take turns under the
// folder's lock; another import that keeps it longer than `lock_wait` fails this one as a
// folder that could not be written.
std::optional<DiskProblem> import_disk_image(
    const Path& path, const Path& data_folder,
    std::chrono::milliseconds lock_wait = import_lock_wait);
// The import, its problem as status lines: the title's lines, one empty text, the hint's.
FirstRunReport import_to_lines(const Path& path, const Path& data_folder);

// What an owner's disk image gives for the built-in digests: the import's reading, extraction
// and derivation with nothing held against the digests, every derived file's size checked
// against the manifest. Problems are told as a command-line tool tells them, naming the file.
struct OwnerDisk {
    std::vector<std::uint8_t> image_file;    // the whole disk image
    std::vector<std::uint8_t> file1;         // disk file "1"
    std::vector<derive::DerivedFile> files;  // the data files, sorted by name
};
morvi::Result<OwnerDisk> read_owner_disk(const Path& path);

// The two digests files of an owner's disks, named as the shipped ones.
inline constexpr std::string_view owner_game_digests_name = "builtin_digests.txt";
inline constexpr std::string_view owner_preview_digest_name = "slv_digest.txt";
struct OwnerDigestTexts {
    std::string game;                    // every key of the game's digests file
    std::optional<std::string> preview;  // the preview's, when a preview disk was given
};
// The files' texts for the game's disk image and the optional preview disk image. The error is
// the owner disk's problem, or the preview loader's or its input reader's text. The disks'
// names go into comments as printable ASCII, so that every line stays one the build reads.
morvi::Result<OwnerDigestTexts> owner_digest_texts(const Path& disk,
                                                   const std::optional<Path>& preview);
// Writes the texts into the folder (created when missing), each file atomically, and returns
// the paths written. The files are written all or none: nothing is written unless every text
// could be made, and a file that cannot be written puts back the ones written before it.
morvi::Result<std::vector<Path>> write_owner_digests(const Path& folder, const Path& disk,
                                                     const std::optional<Path>& preview);
// A sentence as status lines: trailing full stops dropped, upper-cased, filtered to the font
// and wrapped.
std::vector<std::string> problem_lines(std::string_view text);
// The body of the import thread: imports and sends the one report (dropped when the screen is
// gone).
void import_worker(morvi::Sender<FirstRunReport> sender, Path path, Path data_folder);

// HOME, else USERPROFILE, each only when set and not empty.
std::optional<Path> home_folder();

// One folder of the search and how many levels of subfolders below it are entered.
struct SearchFolder {
    Path folder;
    std::uint64_t depth = 0;
    bool operator==(const SearchFolder&) const = default;
};

// The search stops after looking at this many directory entries in all.
inline constexpr std::uint64_t max_search_entries = 20'000;

// Downloads, Documents and Desktop of the home folder (2 levels), the home folder itself (its
// files only), the program's folder and the working folder (1 level each); the folders that
// cannot be named are left out.
std::vector<SearchFolder> search_folders();
// Looks through one folder for a usable disk image: its files first, in the order the listing
// gives them, then its subfolders in bytewise order of their names. Links and folders whose
// name begins with "." are never entered. `visited` counts entries across all walks of one
// search; `modified` keeps the first modified copy of the game that was seen.
std::optional<Path> walk_folder(const Path& folder, std::uint64_t depth, std::uint64_t& visited,
                                std::optional<Path>& modified);
// Searches the folders in order and imports the first usable image found.
FirstRunReport search_in(const std::vector<SearchFolder>& folders, const Path& data_folder);
// The body of the search thread: search_in over search_folders(), then the one report.
void search_disk_images(morvi::Sender<FirstRunReport> sender, Path data_folder);
// The title's wrapped lines, one empty text, the hint's wrapped lines.
std::vector<std::string> status_lines(std::string_view title, std::string_view hint);

// What the first-start screen's status area shows.
namespace status {
struct None {
    bool operator==(const None&) const = default;
};
// A job runs: its text with animated dots.
struct Busy {
    std::string text;  // "CHECKING THE DISK IMAGE" or "SEARCHING THIS COMPUTER"
    bool operator==(const Busy&) const = default;
};
// Up to three lines; those before the first empty text are the title (yellow), the rest the
// hint (white).
struct Lines {
    std::vector<std::string> lines;
    bool operator==(const Lines&) const = default;
};
// "STARTING THE GAME": the data folder is ready.
struct Starting {
    bool operator==(const Starting&) const = default;
};
}  // namespace status

}  // namespace firstrun

using FirstRunStatus = std::variant<firstrun::status::None, firstrun::status::Busy,
                                    firstrun::status::Lines, firstrun::status::Starting>;

// The rows of the first-start screen.
enum class FirstRunRow : std::uint8_t { ChooseFile = 0, PathField = 1, Search = 2, Quit = 3 };

// What the first-start screen keeps while it runs.
struct FirstRunState {
    std::optional<morvi::Receiver<FirstRunReport>> job;  // the running import or search
    std::string path_text;                               // the path field, UTF-8
    firstrun::Path data_folder;                          // what every job writes
    FirstRunStatus status;
    FirstRunRow selected = FirstRunRow::ChooseFile;
};

namespace firstrun {

// A dropped or given path: ignored while a job runs; otherwise it fills the path field and its
// import starts.
void accept_path(FirstRunState& state, std::string_view text);
// Typed or pasted text for the path field (only while the field is selected and no job runs),
// without control characters; any shown message goes.
void filter_typed_text(FirstRunState& state, std::string_view text);
// A path from typed, pasted or dropped text: trimmed, unquoted, a file:// URL decoded, and a
// leading "~/" taken from the home folder.
Path normalize_path(std::string_view text);
// Starts the import of the path on a worker thread; a previous job's report is no longer
// awaited.
void start_import(FirstRunState& state, const Path& path);

// The body of a first-start job: it sends its one report and ends.
using JobBody = std::function<void(morvi::Sender<FirstRunReport>)>;
// Starts a job on a worker thread of its own, shown as `busy` while it runs; a previous job's
// report is no longer awaited. An internal error or an exception in the body ends only that
// thread, which the screen then sees as a worker gone without a report.
void start_job(FirstRunState& state, std::string busy, const JobBody& body);
// Looks at the running job once without blocking; a report or a worker gone ends the job and
// sets the status.
void poll_job(FirstRunState& state);

// The whole first-start picture for the state: the blink phase moves the row marker, the
// frame counter paces the busy dots.
void draw_screen(std::span<std::uint32_t> frame, const FirstRunState& state, unsigned blink,
                 std::uint32_t frame_counter);

// Where the first-start picture lands in a renderer output of w x h: whole-number scales
// unless the scaling is fill (2) or the output is too small, centred; "integer" (0) shows the
// whole frame, the others leave out its top and bottom 8 rows.
Viewport screen_viewport(std::uint8_t scaling, std::int64_t output_w, std::int64_t output_h);

// The first-start screen, in a loop of its own until the player leaves it or a job has written
// and verified the data folder: true then, false when the player left (Escape, QUIT, closing
// the window), or the error of the last frame when more than 150 frames in a row could not be
// drawn. `scaling` is the setting's number (0 integer, 1 no_border, 2 fill); an initial path
// is imported at once. SDL text input is on while the screen runs.
morvi::Result<bool> run_first_start(SDL_Window* window, SDL_Renderer* renderer,
                                    Presenter& presenter, bool crt, std::uint8_t scaling,
                                    const Path& data_folder, std::optional<Path> initial_path);

}  // namespace firstrun
