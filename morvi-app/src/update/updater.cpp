// The self-updater's state in the main loop: the status line, the one worker whose message is
// still wanted, and what the settings remember of the last answered check.
#include <chrono>
#include <thread>

#include "morvi/app/errors.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/app/update.hpp"

namespace update {

namespace {

bool tag_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
           c == '-' || c == '.';
}

std::uint64_t system_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

morvi::Receiver<CheckResult> start_check() {
    auto [sender, receiver] = morvi::make_channel<CheckResult>();
    std::thread([s = std::move(sender)]() mutable {
        // An internal error ends only this thread; the closed channel tells the loop.
        main::run_worker([&] { check_thread(std::move(s), [] { return fetch_latest_release(); }); },
                         [] {});
    }).detach();
    return std::move(receiver);
}

std::string settings_tag(std::string_view tag) {
    std::string out;
    for (char c : tag) {
        if (out.size() == 32) break;
        if (tag_char(c)) out += c;
    }
    return out;
}

Updater::Updater(const Settings& settings, bool no_update_check, UpdaterHooks hooks)
    : hooks_(std::move(hooks)) {
    if (!hooks_.start_check) hooks_.start_check = update::start_check;
    if (!hooks_.start_install) hooks_.start_install = update::start_install;
    if (!hooks_.now) hooks_.now = system_seconds;
    if (!hooks_.save) hooks_.save = main::save_settings;
    if (settings.update_check == UpdateCheck::Auto && !no_update_check) {
        // A newer version an earlier run saw is offered at once; this run's check confirms it.
        if (is_newer(settings.update_seen)) {
            status_ = update_status::NewVersion{strip_v(settings.update_seen)};
        }
        receiver_ = hooks_.start_check();
    }
}

void Updater::poll(Settings& settings, MenuState* menu) {
    if (std::holds_alternative<morvi::Receiver<CheckResult>>(receiver_)) {
        poll_check(settings, menu);
    } else if (std::holds_alternative<morvi::Receiver<UpdateStatus>>(receiver_)) {
        poll_install();
    }
}

void Updater::poll_check(Settings& settings, MenuState* menu) {
    auto polled = std::get<morvi::Receiver<CheckResult>>(receiver_).poll();
    if (polled.state == morvi::PollState::Waiting) return;
    receiver_ = std::monostate{};
    const bool was_manual = manual_;
    manual_ = false;
    if (polled.state == morvi::PollState::Closed) {
        if (was_manual) status_ = update_status::Failed{std::string(no_connection_reason)};
        return;
    }
    const CheckResult& result = *polled.value;
    if (result.release && is_newer(result.release->tag) && result.release->has_package()) {
        // A check's answer never meets Updating, Updated or PageOpened: starting the installer
        // drops the check, and a new check starts from Checking.
        status_ = update_status::NewVersion{result.release->tag};
    } else if (was_manual) {
        if (!result.answered) {
            status_ = update_status::Failed{std::string(
                result.no_release_address ? no_release_address_reason : no_connection_reason)};
            return;
        }
        status_ = update_status::UpToDate{};
    } else if (std::holds_alternative<update_status::NewVersion>(status_)) {
        status_ = update_status::None{};
    }
    if (!result.answered) return;
    settings.last_update_check = hooks_.now();
    // Kept as settings.conf reads it back, so a stray line feed cannot reach the file.
    settings.update_seen = result.release ? settings_tag(result.release->tag) : std::string();
    hooks_.save(settings, menu);
}

void Updater::poll_install() {
    auto polled = std::get<morvi::Receiver<UpdateStatus>>(receiver_).poll();
    if (polled.state == morvi::PollState::Waiting) return;
    receiver_ = std::monostate{};
    status_ = polled.state == morvi::PollState::Ready
                  ? std::move(*polled.value)
                  : UpdateStatus{update_status::Failed{"TRY AGAIN LATER"}};
}

bool Updater::start_install() {
    if (std::holds_alternative<morvi::Receiver<UpdateStatus>>(receiver_)) return false;
    if (!std::holds_alternative<update_status::NewVersion>(status_)) return false;
    status_ = update_status::Updating{};
    // A running check's result is no longer wanted; its worker's send fails quietly.
    receiver_ = hooks_.start_install();
    return true;
}

void Updater::check_again() {
    if (!std::holds_alternative<std::monostate>(receiver_)) return;
    status_ = update_status::Checking{};
    manual_ = true;
    receiver_ = hooks_.start_check();
}

}  // namespace update
