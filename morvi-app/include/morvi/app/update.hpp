// The self-updater: versions, the release check, and the status the menu shows.
#pragma once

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

namespace update_status {
struct None {
    bool operator==(const None&) const = default;
};
struct Checking {
    bool operator==(const Checking&) const = default;
};
struct UpToDate {
    bool operator==(const UpToDate&) const = default;
};
struct NewVersion {
    std::string tag;  // the release's tag, without a leading "v"
    bool operator==(const NewVersion&) const = default;
};
struct Updating {
    bool operator==(const Updating&) const = default;
};
struct Updated {
    bool operator==(const Updated&) const = default;
};
struct PageOpened {
    bool operator==(const PageOpened&) const = default;
};
struct Failed {
    // Upper case: "NO CONNECTION", "NO RELEASE ADDRESS", "TRY AGAIN LATER", "DOWNLOAD DAMAGED".
    std::string reason;
    bool operator==(const Failed&) const = default;
};
}  // namespace update_status

// What the menu shows about updates; the menu keeps a copy.
using UpdateStatus =
    std::variant<update_status::None, update_status::Checking, update_status::UpToDate,
                 update_status::NewVersion, update_status::Updating, update_status::Updated,
                 update_status::PageOpened, update_status::Failed>;

namespace update {

// The menu's update line; none for None. `key_label` names the key or button that starts the
// install.
std::optional<std::string> menu_text(const UpdateStatus& status, std::string_view key_label);

}  // namespace update

namespace update {

// The running program's own version, which every comparison is made against.
inline constexpr std::string_view own_version = "0.6.1";

// Where the project lives on the release service; fixed when the program is built. A build
// without an owner account has no address at all: every field is empty.
struct ProjectLocation {
    std::string latest_release_url;
    std::string web_prefix;  // scheme, host and one trailing "/"
    std::string project_page;
    std::string releases_page;
    std::string download_prefix;

    bool operator==(const ProjectLocation&) const = default;
};
// The addresses of the project of `owner` on the build's release service; none without one.
ProjectLocation project_location_for(std::string_view owner);
// The build's own location: the owner account that the build was given (MORVI_UPDATE_OWNER).
const ProjectLocation& project_location();

// Why a build without an owner account answers no update question; nothing is contacted.
inline constexpr std::string_view no_release_address = "this build has no release address";
// The menu's reasons for a question that got no answer: no address to ask, or no answer.
inline constexpr std::string_view no_release_address_reason = "NO RELEASE ADDRESS";
inline constexpr std::string_view no_connection_reason = "NO CONNECTION";

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    bool is_release = true;  // false for a pre-release ("-" suffix)
    // Pre-release labels and build suffixes take no part in the order.
    auto operator<=>(const Version&) const = default;
};

std::optional<Version> parse_version(std::string_view text);
// Trimmed, then every leading "v" and "V" removed.
std::string strip_v(std::string_view text);
// Whether `tag` parses and is strictly newer than the running program; false when either
// does not parse.
bool is_newer(std::string_view tag);

struct ReleaseAsset {
    std::string name;
    std::string browser_download_url;
    bool operator==(const ReleaseAsset&) const = default;
};

struct Release {
    std::string tag;  // after strip_v
    std::string page_url;
    std::vector<ReleaseAsset> assets;
    bool operator==(const Release&) const = default;
    // The package for this system and the checksum list are both listed.
    bool has_package() const;
};

// The package asset's name for a tag.
std::string package_asset_name(std::string_view tag);

namespace fetch_error {
struct Status {
    std::uint16_t code = 0;
    bool operator==(const Status&) const = default;
};
struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
};
}  // namespace fetch_error
using FetchError = std::variant<fetch_error::Status, fetch_error::Message>;
using FetchResult = morvi::Result<Release, FetchError>;

inline constexpr std::string_view rejection_text =
    "GitHub sent an answer the game does not understand";
inline constexpr std::size_t max_answer_bytes = 2 * 1024 * 1024;

// The answer's body (already cut at max_answer_bytes) turned into a release, or why not.
FetchResult release_from_body(std::string_view body, const ProjectLocation& location);

// Where the request goes and which certificate authorities it trusts; a default target is the
// built project location and the system's certificate store.
struct FetchTarget {
    std::string url;
    std::filesystem::path ca_file;  // empty: the system's store
};
FetchTarget default_target();

// One GET of the latest release; blocks for at most 5 s. Without an address (an empty URL) it
// fails at once with `no_release_address`.
FetchResult fetch_latest_release(const FetchTarget& target, const ProjectLocation& location);
FetchResult fetch_latest_release();

// The check worker's one message.
struct CheckResult {
    std::optional<Release> release;
    bool answered = false;            // a release, or HTTP 404 (nothing published yet)
    bool no_release_address = false;  // nothing was asked: the build has no address
};

using Fetcher = std::function<FetchResult()>;

CheckResult check_result(const FetchResult& fetched);
// The menu's reason for a failed fetch.
std::string_view failure_reason(const FetchError& error);
// The check thread's body: one fetch, one message.
void check_thread(morvi::Sender<CheckResult> sender, const Fetcher& fetch);

struct CommandOutcome {
    std::string text;
    bool success = false;
};
// --check-update's text and exit flag for one fetch.
CommandOutcome check_update_command(const Fetcher& fetch, const ProjectLocation& location);
CommandOutcome check_update_command();

}  // namespace update

namespace install_outcome {
struct Installed {
    bool operator==(const Installed&) const = default;
};
struct OpenPage {
    bool operator==(const OpenPage&) const = default;
};
struct NotInstalled {
    std::string message;  // the release's files were refused; nothing on disk changed
    bool operator==(const NotInstalled&) const = default;
};
struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
};
}  // namespace install_outcome

namespace update {

// The result of an install attempt: in place, the release page instead, refused before
// anything was written, or failed.
using InstallOutcome = std::variant<install_outcome::Installed, install_outcome::OpenPage,
                                    install_outcome::NotInstalled, install_outcome::Failed>;

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::string_view checksum_asset_name = "SHA256SUMS.txt";
// The file taken out of a package, whatever name the running program has.
inline constexpr std::string_view packaged_program_name = "morvi-app";
inline constexpr std::size_t max_download_bytes = 256 * 1024 * 1024;
inline constexpr std::size_t max_program_bytes = 512 * 1024 * 1024;

// A GET whose body is handed to the sink piece by piece; the sink answers false to stop
// reading, which still counts as a finished transfer. Gives the client's description of a
// failure (an error status included), none otherwise.
using BodySink = std::function<bool(std::span<const std::uint8_t>)>;
using Transport =
    std::function<std::optional<std::string>(const std::string& url, const BodySink& sink)>;
// Verified HTTPS as for the release check, but with 300 s for the whole transfer; `ca_file`
// empty trusts the system's certificate store.
Transport https_transport(std::filesystem::path ca_file = {});

// A release file from the project's own downloads, at most max_download_bytes; any failure is
// `Failed`. An address outside `download_prefix`, or any address when the location has none,
// is refused before any request.
morvi::Result<Bytes, InstallOutcome> download(const std::string& url, const Transport& transport,
                                              const ProjectLocation& location);
morvi::Result<Bytes, InstallOutcome> download(const std::string& url);

// The outcome for a checksum list that is not UTF-8.
InstallOutcome checksum_file_unreadable();

// The digest that the checksum list gives for the package (lower case), when a usable line
// names it.
std::optional<std::string> listed_checksum(std::string_view list, std::string_view package_name);

// Checks the package against its line in the checksum list, then takes the program out of it
// and puts it in the program's place (or asks for the release page where it must not).
InstallOutcome verify_and_install(std::string_view package_name,
                                  std::span<const std::uint8_t> package, std::string_view list,
                                  const std::filesystem::path& program);

// The program's bytes from a package: a ZIP archive when the name ends with ".zip", else gzip
// and tar. At most `limit` bytes; every failure is `Failed`.
morvi::Result<Bytes, InstallOutcome> extract_program(std::string_view package_name,
                                                     std::span<const std::uint8_t> package,
                                                     std::string_view program_name,
                                                     std::size_t limit = max_program_bytes);

// The running program's path as the system reports it, or the system's reason.
morvi::Result<std::filesystem::path> program_path();
// Beside the program: "." + its file name + ".new" while an update is saved, and its file name
// + ".old" for the program an update moved aside.
std::filesystem::path new_program_path(const std::filesystem::path& program);
std::filesystem::path old_program_path(const std::filesystem::path& program);
// Deletes the old and then the new file beside the program; every failure (a missing file
// included) is ignored. Without a known program path nothing happens.
void remove_leftovers(const std::filesystem::path& program);
void remove_leftovers();

// Whether the program lies in a folder that a package manager owns (whole path components).
bool is_package_managed(const std::filesystem::path& program);

// Saves the new program beside the old one, flushed to the disk, and swaps it in: a hard link
// keeps the old program aside, then one rename puts the new file in its place, so the program
// is never missing. Installed, OpenPage where permissions forbid it, or Failed.
InstallOutcome replace_program(const std::filesystem::path& program,
                               std::span<const std::uint8_t> bytes);

// Starts the web browser on an address without waiting for it; a failure is ignored.
using PageOpener = std::function<void(const std::string& url)>;
void open_in_browser(const std::string& url);

// Prints where to download the release and opens its page when it lies on the release
// service's web site.
void open_release_page(const Release& release, const ProjectLocation& location,
                       const PageOpener& open);
void open_release_page(const Release& release);

// What the installer works with: the program's own by default, local servers and fakes in
// tests.
struct Installer {
    Fetcher fetch;
    Transport transport;
    std::function<morvi::Result<std::filesystem::path>()> program = program_path;
    ProjectLocation location;
    PageOpener open_page = open_in_browser;

    Installer();
};

// One install attempt from the latest release to the final status, with its console line.
UpdateStatus install(const Installer& installer);
// The installer thread's body: one attempt, one message.
void install_thread(morvi::Sender<UpdateStatus> sender, const Installer& installer);
void install_thread(morvi::Sender<UpdateStatus> sender);
// Starts a detached installer thread and returns its receiving end.
morvi::Receiver<UpdateStatus> start_install();

}  // namespace update

struct Settings;
struct MenuState;

namespace update {

// Starts a detached check thread and returns its receiving end.
morvi::Receiver<CheckResult> start_check();

// A tag as settings.conf keeps it: at most 32 of A-Z, a-z, 0-9, "+", "-" and ".".
std::string settings_tag(std::string_view tag);

// How the updater starts its workers, reads the clock and saves the settings; the program's
// own by default, fakes in tests.
struct UpdaterHooks {
    std::function<morvi::Receiver<CheckResult>()> start_check = update::start_check;
    std::function<morvi::Receiver<UpdateStatus>()> start_install = update::start_install;
    std::function<std::uint64_t()> now;  // seconds since 1970
    // Writes settings.conf; a failure is told on standard error and in the menu when one is open.
    std::function<void(const Settings&, MenuState*)> save;
};

// The main loop's update state: the status the menu shows and at most one wanted worker.
class Updater {
public:
    Updater(const Settings& settings, bool no_update_check, UpdaterHooks hooks);

    // Once per main-loop iteration; never blocks. `menu` takes the notice of a failed save.
    void poll(Settings& settings, MenuState* menu = nullptr);
    // Starts the installer when a new version is offered; whether it started.
    bool start_install();
    // A check the user asked for, when no worker runs.
    void check_again();

    const UpdateStatus& status() const { return status_; }
    bool manual() const { return manual_; }
    bool worker_running() const { return !std::holds_alternative<std::monostate>(receiver_); }

private:
    UpdaterHooks hooks_;
    std::variant<std::monostate, morvi::Receiver<CheckResult>, morvi::Receiver<UpdateStatus>>
        receiver_;
    UpdateStatus status_;
    bool manual_ = false;

    void poll_check(Settings& settings, MenuState* menu);
    void poll_install();
};

}  // namespace update
