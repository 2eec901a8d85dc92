// The game list of the ROM MODULES screen: the installed modules with the player's favourites
// first, then the chosen sort; and a file dropped on the window or chosen in the file dialog.
#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "morvi/app/errors.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/channel.hpp"
#include "morvi/base/internal_error.hpp"

namespace modules {
namespace {

// How popular the edition preview is.
constexpr std::uint32_t preview_popularity = 4208;

// A linear search that needs an exact match of the whole id.
bool is_favorite(const std::vector<std::string>& favorites, const std::string& id) {
    return std::ranges::find(favorites, id) != favorites.end();
}

// The four texts are turned into upper-case font text for drawing. A missing code_changes counts
// as 0, so the row is marked as changing code only when the count is present and not zero.
ModuleRow row_of(const ModuleEntry& entry) {
    ModuleRow row;
    row.id = entry.id;
    row.title = text::to_upper_font_text(entry.meta.name);
    row.author = text::to_upper_font_text(entry.meta.author);
    row.version = text::to_upper_font_text(entry.meta.version);
    row.description = text::to_upper_font_text(entry.meta.description);
    row.changes_code = entry.code_changes.value_or(0) != 0;
    row.is_preview = entry.engine == "c";
    return row;
}

}  // namespace

// A function-local static, built on the first call and shared after that. It holds one entry, for
// the preview's id.
const std::vector<Popularity>& popularity_table() {
    static const std::vector<Popularity> table{{slv_preview_id(), preview_popularity}};
    return table;
}

std::optional<std::uint32_t> popularity(std::string_view id, const std::vector<Popularity>& table) {
    // An id that is not exactly 16 characters long has no popularity, and the table is not
    // searched for it.
    if (id.size() != 16) return std::nullopt;
    const auto found = std::ranges::find(table, id, &Popularity::id);
    if (found == table.end()) return std::nullopt;
    return found->number;
}

// Favourites go before the rest. Within each group, Popular puts ranked games before unranked
// ones, with the higher number first. LastPlayed puts played games before unplayed ones, with the
// larger stored value first. Ties, and the Name sort, fall through to compare_titles.
bool compare_games(const GameOrder& order, const ModuleEntry& a, const ModuleEntry& b) {
    const bool favorite_a = is_favorite(order.favorites, a.id);
    const bool favorite_b = is_favorite(order.favorites, b.id);
    if (favorite_a != favorite_b) return favorite_a;
    switch (order.sort) {
        case ModuleSort::Popular: {
            const auto pa = popularity(a.id, order.table);
            const auto pb = popularity(b.id, order.table);
            if (pa.has_value() != pb.has_value()) return pa.has_value();
            // Here pb also has a value, since the check above returned whenever only one of the
            // two did.
            if (pa && *pa != *pb) return *pa > *pb;
            break;
        }
        case ModuleSort::LastPlayed: {
            const auto ta = order.last_played.find(a.id);
            const auto tb = order.last_played.find(b.id);
            const bool played_a = ta != order.last_played.end();
            const bool played_b = tb != order.last_played.end();
            if (played_a != played_b) return played_a;
            // played_b is also true here, so tb can be dereferenced.
            if (played_a && ta->second != tb->second) return ta->second > tb->second;
            break;
        }
        case ModuleSort::Name:
            break;
    }
    return compare_titles(a, b);
}

std::vector<ModuleRow> build_game_list(const std::optional<std::filesystem::path>& folder,
                                       const std::filesystem::path& data_folder,
                                       const Settings& settings) {
    // Without a modules folder the list is empty, and list_modules is not called.
    if (!folder) return {};
    auto entries = list_modules(*folder, data_folder);
    const GameOrder order{settings.favorites, settings.module_sort, settings.last_played};
    // stable_sort keeps the order from list_modules for any entries that compare as equal.
    std::ranges::stable_sort(entries, [&](const ModuleEntry& a, const ModuleEntry& b) {
        return compare_games(order, a, b);
    });
    std::vector<ModuleRow> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries) rows.push_back(row_of(entry));
    return rows;
}

void finish_dropped_file(const DroppedFile& done,
                         const std::optional<std::filesystem::path>& folder,
                         const std::filesystem::path& data_folder, const Settings& settings,
                         MenuState* menu, std::vector<ModuleRow>& rows) {
    // On failure the error is printed and, if there is a menu, kept as its notice. rows is left as
    // it was.
    if (!done.installed) {
        main::print_error_line(fmt::format("could not add {}: {}", done.path.string(),
                                           text::terminal_text(done.installed.error())));
        if (menu) menu->modules_notice = done.installed.error();
        return;
    }
    const ModuleEntry& installed = *done.installed;
    main::print_info_line(fmt::format("ROM module added: {} ({})",
                                      text::terminal_text(installed.meta.name), installed.id));
    // The list is rebuilt even without a menu, so the caller's rows always include the new module.
    rows = build_game_list(folder, data_folder, settings);
    if (!menu) return;
    menu->set_modules(rows, std::string(menu->active_module_id));
    menu->modules_notice.reset();
    const auto found = std::ranges::find(rows, installed.id, &ModuleRow::id);
    if (found != rows.end()) {
        menu->screen = MenuScreen::RomModules;
        // The selection is the new row's index plus one, so a module sorted third (index 2) gives
        // selection 3. If the id is not found in the rebuilt list, the screen and selection stay
        // unchanged.
        menu->selection = static_cast<std::uint64_t>(found - rows.begin()) + 1;
    }
}

// The synchronous form of DropInstaller: it installs on the calling thread and hands the result
// straight to finish_dropped_file.
void add_dropped_file(const std::optional<std::filesystem::path>& folder,
                      const std::filesystem::path& data_folder, const std::filesystem::path& path,
                      const Settings& settings, MenuState* menu, std::vector<ModuleRow>& rows,
                      bool preview) {
    // Without a folder nothing is installed, and rows stays as it is.
    if (!folder) {
        if (menu) menu->modules_notice = std::string(no_folder_text);
        return;
    }
    auto installed =
        preview ? add_slv_preview(*folder, path) : install_file(*folder, path, data_folder);
    finish_dropped_file({path, std::move(installed)}, folder, data_folder, settings, menu, rows);
}

// Runs one installation at a time on a detached thread, with later jobs kept in order in waiting.
// running and result are set together in start_next and cleared together in poll.
struct DropInstaller::Impl {
    struct Job {
        std::filesystem::path folder;
        std::filesystem::path data_folder;
        std::filesystem::path path;
        bool preview = false;
    };
    std::deque<Job> waiting;
    std::optional<std::filesystem::path> running;  // the path being installed
    std::optional<morvi::Receiver<morvi::Result<ModuleEntry>>> result;

    void start_next() {
        // Starts nothing while a job runs, so at most one worker exists at a time.
        if (running || waiting.empty()) return;
        Job job = std::move(waiting.front());
        waiting.pop_front();
        auto [sender, receiver] = morvi::make_channel<morvi::Result<ModuleEntry>>();
        try {
            // The job is copied into the thread and the sender moved in, so the thread needs
            // nothing owned by Impl. Detaching means nothing here waits for it to finish.
            std::thread([job, sender = std::move(sender)]() mutable {
                main::run_worker(
                    [&] {
                        // The sender goes with the body, so a worker that an internal error
                        // ends closes the channel and the loop sees it gone.
                        auto out = std::move(sender);
                        out.send(job.preview ? add_slv_preview(job.folder, job.path)
                                             : install_file(job.folder, job.path, job.data_folder));
                    },
                    [] {});
            }).detach();
        } catch (const std::system_error& error) {
            morvi::internal_error(std::string("could not start the installation of a file: ") +
                                  error.what());
        }
        // This is set only after the thread is launched. From here on, poll has a receiver to
        // check for this path.
        running = std::move(job.path);
        result = std::move(receiver);
    }
};

// Defined here, where Impl is a complete type, as std::unique_ptr requires for destroying and
// moving its object.
DropInstaller::DropInstaller() : impl_(std::make_unique<Impl>()) {}
DropInstaller::DropInstaller(DropInstaller&&) noexcept = default;
DropInstaller& DropInstaller::operator=(DropInstaller&&) noexcept = default;
DropInstaller::~DropInstaller() = default;

void DropInstaller::add(const std::filesystem::path& folder,
                        const std::filesystem::path& data_folder, const std::filesystem::path& path,
                        bool preview) {
    impl_->waiting.push_back({folder, data_folder, path, preview});
    // If nothing is running, the new job starts at once. Otherwise it waits behind the jobs before
    // it.
    impl_->start_next();
}

std::optional<DroppedFile> DropInstaller::poll() {
    Impl& impl = *impl_;
    // With nothing running there is no result to check, even if jobs are waiting.
    if (!impl.running) return std::nullopt;
    auto polled = impl.result->poll();
    if (polled.state == morvi::PollState::Waiting) return std::nullopt;
    // The result stays a failure reading "the installation stopped" when the poll is neither
    // Waiting nor Ready, as when the worker closed the channel without sending.
    DroppedFile done{*impl.running, morvi::fail(std::string("the installation stopped"))};
    if (polled.state == morvi::PollState::Ready) done.installed = std::move(*polled.value);
    impl.running.reset();
    impl.result.reset();
    // Starts the next waiting job before returning, so each poll hands back at most one finished
    // file.
    impl.start_next();
    return done;
}

// True while a job runs or any job is queued.
bool DropInstaller::busy() const { return impl_->running || !impl_->waiting.empty(); }

}  // namespace modules
