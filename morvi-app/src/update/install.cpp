// The self-updater's installer: the latest release asked for again, its package and checksum
// list downloaded from the project's own releases, the package checked against its digest, and
// the program taken out of it and put in place, or the release page opened instead.
#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "morvi/app/errors.hpp"
#include "morvi/app/update.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/base/overload.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/base/utf8.hpp"

namespace update {

namespace {

using namespace install_outcome;
using Downloaded = morvi::Result<Bytes, InstallOutcome>;

// Wraps a message as a Failed outcome in the error slot of a download result.
Downloaded download_failed(std::string message) {
    return morvi::Unexpected<InstallOutcome>(Failed{std::move(message)});
}

// The position and length of the first Unicode white-space character, if any.
std::optional<std::pair<std::size_t, std::size_t>> first_white_space(std::string_view text) {
    // Walks the text one decoded character at a time; invalid sequences are stepped over by their
    // length and never count as space. For example, "ab  c" gives {2, 1}.
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = utf8::decode(text, pos);
        if (c.valid && utf8::is_white_space(c.code_point)) return std::pair{pos, c.length};
        pos += c.length;
    }
    return std::nullopt;
}

// The returned pointer points into release.assets and stays valid only while that release lives.
// If names repeat, the first match wins.
const ReleaseAsset* find_asset(const Release& release, std::string_view name) {
    const auto it = std::ranges::find_if(release.assets,
                                         [name](const ReleaseAsset& a) { return a.name == name; });
    return it == release.assets.end() ? nullptr : &*it;
}

// A view over the same bytes, without copying; it must not outlive the buffer.
std::string_view as_text(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Steps 3 to 10 of an attempt on a release that is newer than the running program.
InstallOutcome install_release(const Release& release, const Installer& in) {
    // A missing package is a Failed outcome, while a missing checksum list is NotInstalled;
    // install reports the two with different short texts.
    const std::string package_name = package_asset_name(release.tag);
    const ReleaseAsset* package = find_asset(release, package_name);
    if (!package) {
        return Failed{
            fmt::format("this release has no package for your system ({})", package_name)};
    }
    const ReleaseAsset* sums = find_asset(release, checksum_asset_name);
    if (!sums) {
        return NotInstalled{
            fmt::format("this release has no checksum file ({})", checksum_asset_name)};
    }
    const auto program = in.program();
    if (!program) return Failed{program.error()};
    // A package-managed program goes to the release page before anything is downloaded.
    if (is_package_managed(*program)) return OpenPage{};
    // The small checksum list is fetched and checked for valid UTF-8 first, so an unusable list
    // costs no package download.
    const auto list = download(sums->browser_download_url, in.transport, in.location);
    if (!list) return list.error();
    if (!utf8::is_valid(as_text(*list))) return checksum_file_unreadable();
    const auto bytes = download(package->browser_download_url, in.transport, in.location);
    if (!bytes) return bytes.error();
    return verify_and_install(package_name, *bytes, as_text(*list), *program);
}

}  // namespace

// Both the address and the size are checked here rather than in the transport, so any transport,
// including a test one, keeps these limits.
Downloaded download(const std::string& url, const Transport& transport,
                    const ProjectLocation& location) {
    // An empty prefix would take any address.
    if (location.download_prefix.empty()) return download_failed(std::string(no_release_address));
    // A plain text prefix test: the URL must begin with the project's own download folder, taken
    // from location.
    if (!url.starts_with(location.download_prefix)) {
        return download_failed("refusing to download from outside the project's releases");
    }
    Bytes body;
    bool too_big = false;
    const auto failure = transport(url, [&](std::span<const std::uint8_t> piece) {
        // Written as a subtraction so that body.size() + piece.size() cannot overflow. body.size()
        // never exceeds max_download_bytes, so the right side cannot wrap.
        if (piece.size() > max_download_bytes - body.size()) {
            too_big = true;
            return false;
        }
        // Grown by hand so that the buffer never passes the limit.
        const std::size_t needed = body.size() + piece.size();
        if (needed > body.capacity()) {
            // The capacity doubles but is capped at the limit. For example, with capacity 4096 and
            // 5000 bytes needed, 8192 is reserved, unless the limit is lower.
            body.reserve(std::min(std::max(needed, body.capacity() * 2), max_download_bytes));
        }
        body.insert(body.end(), piece.begin(), piece.end());
        return true;
    });
    // Must come before the failure check: the transport reports a sink that stopped as success, so
    // without this check the partial body would be returned.
    if (too_big) return download_failed("the download is too big, giving up");
    if (failure) return download_failed(fmt::format("the download failed: {}", *failure));
    return body;
}

// Uses the default HTTPS transport with an empty CA path, so libcurl's default certificate store
// applies.
Downloaded download(const std::string& url) {
    return download(url, https_transport(), project_location());
}

InstallOutcome checksum_file_unreadable() {
    return NotInstalled{"the checksum file is unreadable"};
}

// Reads lines of the form "hash name" or "hash *name". The first line whose name, once stripped of
// leading '*' characters and one "./", equals package_name and whose hash is 64 hex digits wins.
// Since start may equal size, the last line is read even without a trailing line feed.
std::optional<std::string> listed_checksum(std::string_view list, std::string_view package_name) {
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find('\n', start), list.size());
        // A carriage return before the line feed is white space and goes with the trim.
        const std::string_view line = utf8::trim_white_space(list.substr(start, end - start));
        // When no line feed is left, end is size, so start becomes size + 1 and the loop ends.
        start = end + 1;
        std::string_view hash = line;
        std::string_view name;
        if (const auto gap = first_white_space(line)) {
            hash = line.substr(0, gap->first);
            name = utf8::trim_white_space(line.substr(gap->first + gap->second));
        }
        while (name.starts_with('*')) name.remove_prefix(1);
        // For example, "*./morvi-port-1.2.0-linux-x86_64.tar.gz" becomes
        // "morvi-port-1.2.0-linux-x86_64.tar.gz".
        if (name.size() > 1 && name.starts_with("./")) name.remove_prefix(2);
        if (name != package_name || hash.size() != 64 ||
            !std::ranges::all_of(hash, ascii::is_hex_digit)) {
            continue;
        }
        // Lowered so that a list written in upper case is compared in one case against the
        // computed digest.
        return ascii::lower(hash);
    }
    return std::nullopt;
}

InstallOutcome verify_and_install(std::string_view package_name,
                                  std::span<const std::uint8_t> package, std::string_view list,
                                  const std::filesystem::path& program) {
    // The digest is checked before the package-managed test and before extraction, so damaged
    // bytes are never unpacked.
    const auto listed = listed_checksum(list, package_name);
    if (!listed)
        return NotInstalled{fmt::format("the release has no checksum for {}", package_name)};
    if (*listed != sha256_hex(package)) {
        return NotInstalled{"the download is damaged (its checksum does not match)"};
    }
    if (is_package_managed(program)) return OpenPage{};
    auto extracted = extract_program(package_name, package, packaged_program_name);
    if (!extracted) return extracted.error();
    if (extracted->empty()) return Failed{"the download looks wrong (the program in it is empty)"};
    return replace_program(program, *extracted);
}

Installer::Installer()
    : fetch([] { return fetch_latest_release(); }),
      transport(https_transport()),
      location(project_location()) {}

UpdateStatus install(const Installer& in) {
    // The release is asked for again rather than reusing the one offered earlier, because it may
    // have changed since.
    const auto fetched = in.fetch();
    if (!fetched) return update_status::Failed{std::string(failure_reason(fetched.error()))};
    const Release& release = *fetched;
    // Withdrawn since it was offered: the offer goes, without a word.
    if (!is_newer(release.tag)) return update_status::None{};
    return std::visit(morvi::Overload{
                          [](const Installed&) -> UpdateStatus { return update_status::Updated{}; },
                          [&](const OpenPage&) -> UpdateStatus {
                              open_release_page(release, in.location, in.open_page);
                              return update_status::PageOpened{};
                          },
                          [](const NotInstalled& o) -> UpdateStatus {
                              main::print_error_line(fmt::format(
                                  "update not installed, nothing was changed: {}", o.message));
                              return update_status::Failed{"DOWNLOAD DAMAGED"};
                          },
                          [](const Failed& o) -> UpdateStatus {
                              main::print_error_line(fmt::format("update failed: {}", o.message));
                              return update_status::Failed{"TRY AGAIN LATER"};
                          },
                      },
                      install_release(release, in));
}

void install_thread(morvi::Sender<UpdateStatus> sender, const Installer& installer) {
    // A receiver that is gone has stopped caring; the status is dropped.
    (void)sender.send(install(installer));
}

void install_thread(morvi::Sender<UpdateStatus> sender) {
    install_thread(std::move(sender), Installer{});
}

morvi::Receiver<UpdateStatus> start_install() {
    // The sender moves into the detached thread and the receiver goes back to the caller; the
    // thread shares nothing else with the caller.
    auto [sender, receiver] = morvi::make_channel<UpdateStatus>();
    std::thread([s = std::move(sender)]() mutable {
        // An internal error ends only this thread; the closed channel tells the loop.
        main::run_worker([&] { install_thread(std::move(s)); }, [] {});
    }).detach();
    return std::move(receiver);
}

}  // namespace update
