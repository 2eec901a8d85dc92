// The self-updater: version texts and their order, the release service's answer, the check
// worker and the --check-update job.
#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>

#include "morvi/app/update.hpp"
#include "morvi/base/overload.hpp"
#include "morvi/base/utf8.hpp"

namespace update {

namespace {

// The digit test rejects empty parts, signs and spaces; from_chars then rejects values too large
// for 64 bits. For example, "007" gives 7.
std::optional<std::uint64_t> parse_part(std::string_view part) {
    if (part.empty()) return std::nullopt;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t value = 0;
    // The returned pointer is checked as well, so the whole part must have been read.
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    return value;
}

using Json = nlohmann::json;

// Only a JSON boolean true counts; a string "true" or the number 1 does not.
bool holds_true(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

FetchResult rejected() {
    return morvi::Unexpected<FetchError>(fetch_error::Message{std::string(rejection_text)});
}

// Yields the array's well-formed assets in order, passing over every other element.
class AssetWalk {
public:
    // Holds iterators into the array, which must outlive the walk.
    explicit AssetWalk(const Json& array) : it_(array.begin()), end_(array.end()) {}
    std::optional<ReleaseAsset> next_asset() {
        while (it_ != end_) {
            const Json& element = *it_++;
            if (!element.is_object()) continue;
            const auto name = element.find("name");
            const auto url = element.find("browser_download_url");
            if (name == element.end() || url == element.end()) continue;
            if (!name->is_string() || !url->is_string()) continue;
            return ReleaseAsset{name->get<std::string>(), url->get<std::string>()};
        }
        return std::nullopt;
    }

private:
    Json::const_iterator it_;
    Json::const_iterator end_;
};

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    std::string_view rest = utf8::trim_white_space(text);
    if (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
    rest = rest.substr(0, rest.find('+'));
    Version version;
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        rest = rest.substr(0, dash);
        version.is_release = false;
    }
    std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
    std::size_t index = 0;
    while (true) {
        // A fourth part makes the text invalid; fewer than three parts are accepted, and the
        // missing ones keep their initial values.
        if (index == 3) return std::nullopt;
        const auto dot = rest.find('.');
        const auto value = parse_part(rest.substr(0, dot));
        if (!value) return std::nullopt;
        *parts[index++] = *value;
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return version;
}

// Unlike parse_version, this removes every leading v. In release_from_body it only sees tags that
// parse_version has already accepted.
std::string strip_v(std::string_view text) {
    std::string_view rest = utf8::trim_white_space(text);
    while (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
    return std::string(rest);
}

// False when either text fails to parse; otherwise ordered by Version's own comparison.
bool is_newer(std::string_view tag) {
    const auto theirs = parse_version(tag);
    const auto ours = parse_version(own_version);
    return theirs && ours && *theirs > *ours;
}

std::string package_asset_name(std::string_view tag) {
    // For example, tag 1.2.0 gives "morvi-port-1.2.0-linux-x86_64.tar.gz"; callers pass the tag
    // with its v already removed.
    return fmt::format("morvi-port-{}-{}", tag, "linux-x86_64.tar.gz");
}

// True only when both the package for this tag and the checksum list are among the assets; their
// order does not matter.
bool Release::has_package() const {
    const std::string package = package_asset_name(tag);
    bool package_found = false;
    bool sums_found = false;
    for (const auto& asset : assets) {
        package_found = package_found || asset.name == package;
        sums_found = sums_found || asset.name == "SHA256SUMS.txt";
    }
    return package_found && sums_found;
}

FetchResult release_from_body(std::string_view body, const ProjectLocation& location) {
    if (!utf8::is_valid(body)) {
        return morvi::Unexpected<FetchError>(
            fetch_error::Message{"stream did not contain valid UTF-8"});
    }
    // The reader allows only space, tab, line feed and carriage return after the value.
    const Json answer = Json::parse(body, nullptr, false);
    if (answer.is_discarded()) return rejected();
    // Drafts and pre-releases are refused even if their tags are plain versions.
    if (answer.is_object() && (holds_true(answer, "draft") || holds_true(answer, "prerelease"))) {
        return rejected();
    }
    if (!answer.is_object()) return rejected();
    const auto tag_name = answer.find("tag_name");
    if (tag_name == answer.end() || !tag_name->is_string()) return rejected();
    const auto& tag_text = tag_name->get_ref<const std::string&>();
    // A tag that is not a version is refused here, so later is_newer calls see a valid tag.
    if (!parse_version(tag_text)) return rejected();

    Release release;
    if (const auto assets = answer.find("assets"); assets != answer.end() && assets->is_array()) {
        AssetWalk walk(*assets);
        while (auto asset = walk.next_asset()) release.assets.push_back(std::move(*asset));
    }
    release.page_url = location.releases_page;
    if (const auto html = answer.find("html_url"); html != answer.end() && html->is_string()) {
        const auto& url = html->get_ref<const std::string&>();
        // html_url is used only when it points under the project's web prefix; otherwise the
        // configured releases page stays.
        if (url.starts_with(location.web_prefix)) release.page_url = url;
    }
    release.tag = strip_v(tag_text);
    return release;
}

CheckResult check_result(const FetchResult& fetched) {
    // On success the second field is true; on failure it is true only for a 404. The third field
    // is true only when the build has no release address.
    if (fetched) return CheckResult{fetched.value(), true};
    const auto* status = std::get_if<fetch_error::Status>(&fetched.error());
    return CheckResult{std::nullopt, status != nullptr && status->code == 404,
                       failure_reason(fetched.error()) == no_release_address_reason};
}

std::string_view failure_reason(const FetchError& error) {
    // Only the exact no-address message is told apart; every other message and every status
    // becomes the no-connection reason.
    const auto* message = std::get_if<fetch_error::Message>(&error);
    if (message != nullptr && message->text == no_release_address) {
        return no_release_address_reason;
    }
    return no_connection_reason;
}

void check_thread(morvi::Sender<CheckResult> sender, const Fetcher& fetch) {
    // A receiver that is gone has stopped caring; the message is dropped.
    (void)sender.send(check_result(fetch()));
}

CommandOutcome check_update_command(const Fetcher& fetch, const ProjectLocation& location) {
    const FetchResult fetched = fetch();
    if (!fetched) {
        return std::visit(
            morvi::Overload{
                [](const fetch_error::Message& m) {
                    return CommandOutcome{fmt::format("Could not check for updates: {}.", m.text),
                                          false};
                },
                [&](const fetch_error::Status& s) {
                    // A 404 from the latest-release address means nothing has been published yet,
                    // so it is reported as a success.
                    if (s.code == 404) {
                        return CommandOutcome{
                            fmt::format("No release has been published yet (you have {}). {}",
                                        own_version, location.releases_page),
                            true};
                    }
                    return CommandOutcome{
                        fmt::format("Could not check for updates: GitHub answered with error {}. "
                                    "Try again later.",
                                    s.code),
                        false};
                },
            },
            fetched.error());
    }
    const Release& release = fetched.value();
    if (!is_newer(release.tag)) {
        return {fmt::format("You have the newest version ({}).", own_version), true};
    }
    // A newer release without both its package and its checksum list is announced as not ready,
    // never offered as a download.
    if (release.has_package()) {
        return {fmt::format("A new version is available: {} (you have {}).\nDownload it from {}",
                            release.tag, own_version, release.page_url),
                true};
    }
    return {fmt::format("Version {} is out (you have {}), but its download for your system is not "
                        "ready yet. Try again later.",
                        release.tag, own_version),
            true};
}

CommandOutcome check_update_command() {
    return check_update_command([] { return fetch_latest_release(); }, project_location());
}

}  // namespace update
