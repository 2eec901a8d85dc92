// Version texts and their order, the release service's answer, and the texts of --check-update.
#include <gtest/gtest.h>

#include <string>

#include "morvi/app/update.hpp"

namespace {

using update::fetch_error::Message;
using update::fetch_error::Status;

// Each case pairs a text with what parse_version must return, or nullopt for a rejection. The
// cases show the fourth Version field is true for a release and false once a "-" label follows,
// even an empty one as in "0.6.1-". A "+" build suffix keeps the fourth field true, even when it
// contains a "-". Surrounding white space and one leading v or V are accepted, but two are not.
// Missing parts become 0, at most three parts are allowed, and leading zeros are read as numbers.
TEST(Version, ParsesTheTextsItAcceptsAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<update::Version> version;
    };
    // Each part is a 64-bit unsigned number: the largest such value parses, and one more overflows
    // to nullopt rather than wrapping.
    const Case cases[] = {
        {"1.2.0", update::Version{1, 2, 0, true}},
        {"v1.2.0", update::Version{1, 2, 0, true}},
        {"V0.6.1", update::Version{0, 6, 1, true}},
        {"  0.7\n", update::Version{0, 7, 0, true}},
        {"2", update::Version{2, 0, 0, true}},
        {"0.6.1-rc1", update::Version{0, 6, 1, false}},
        {"0.6.1-", update::Version{0, 6, 1, false}},
        {"0.6.1+build7", update::Version{0, 6, 1, true}},
        {"1.0.0+b-1", update::Version{1, 0, 0, true}},
        {"007.01.0", update::Version{7, 1, 0, true}},
        {"18446744073709551615", update::Version{18446744073709551615ULL, 0, 0, true}},
        {"18446744073709551616", std::nullopt},
        {"vv0.7.0", std::nullopt},
        {"0.7.0.1", std::nullopt},
        {"0.x", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
        {"1..2", std::nullopt},
        {"1.", std::nullopt},
        {".1", std::nullopt},
        {"+1.0", std::nullopt},
        {"-1.0", std::nullopt},
        {"1.0 beta", std::nullopt},
        {"\xd9\xa1.0", std::nullopt},  // a digit, but not an ASCII one
    };
    for (const auto& c : cases) {
        // The trace names the text, so a failure among the many cases shows which one it was.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(update::parse_version(c.text), c.version);
    }
}

// The texts in the CheckUpdateCommand cases show the running version is 0.6.1. A tag counts as
// newer only if it parses and orders above that. "0.6.2-alpha" is newer because its numbers are
// higher. "0.6.1-rc1" and "0.6.1+build7" are not, because they order as equal to 0.6.1 or below
// it. "0.10.0" is newer because parts compare as numbers (10 > 6), not as text. An unparseable tag
// such as "0.x" is never newer.
TEST(Version, NewerMeansStrictlyGreaterThanTheRunningVersion) {
    struct Case {
        const char* tag;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.0", true},   {"0.7", true},        {"0.6.2-alpha", true},   {"0.6.1", false},
        {"V0.6.1", false}, {"0.6.1-rc1", false}, {"0.6.1+build7", false}, {"0.6.0", false},
        {"0.x", false},    {"0.10.0", true},     {"1.0.0-alpha", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(update::is_newer(c.tag), c.newer);
    }
    // Labels take no part in the order; a release outranks its pre-releases.
    EXPECT_EQ(*update::parse_version("1.0.0-alpha"), *update::parse_version("1.0.0-beta"));
    // With equal numbers, the release flag decides: false orders below true, so a pre-release sits
    // below its release.
    EXPECT_LT(*update::parse_version("1.0.0-beta"), *update::parse_version("1.0.0"));
    // Numbers are compared before the release flag, so a pre-release of 1.10.0 still outranks the
    // release 1.9.9. Comparing text would order "1.10" before "1.9".
    EXPECT_LT(*update::parse_version("1.9.9"), *update::parse_version("1.10.0-rc"));
}

// strip_v trims white space and removes every leading v or V, in either case and in any run. A v
// after other characters stays. parse_version, in contrast, rejects "vv0.7.0", so it does not
// accept whatever strip_v would clean.
TEST(Version, StripVTrimsAndDropsEveryLeadingV) {
    EXPECT_EQ(update::strip_v(" v1.2.0 "), "1.2.0");
    EXPECT_EQ(update::strip_v("vVv1.0"), "1.0");
    EXPECT_EQ(update::strip_v("1.0-v2"), "1.0-v2");
}

// The location lists the API address for the latest release first, then addresses on a separate
// web host. Its fourth entry is the releases page, which CheckUpdateCommand prints when nothing is
// published. Its fifth equals the third plus "/releases/download/", the same relation
// ProjectLocation checks for a real owner. Every html_url kept in TagAssetsAndPageUrl begins with
// the second entry, trailing slash included.
update::ProjectLocation test_location() {
    return {"https://api.example.test/repos/owner/morvi-port/releases/latest",
            "https://web.example.test/", "https://web.example.test/owner/morvi-port",
            "https://web.example.test/owner/morvi-port/releases",
            "https://web.example.test/owner/morvi-port/releases/download/"};
}

// Holding the location fixed lets each case vary only the JSON body.
update::FetchResult parse(const std::string& body) {
    return update::release_from_body(body, test_location());
}

// Most refusals share this one text, so these cases only say "refused". The UTF-8 case is the
// exception and expects its own message.
std::string rejection() { return std::string(update::rejection_text); }

// Collapses a FetchResult into one comparable value: nullopt for a release, the text of a Message
// error, and the word "status" for any other error kind. One optional string then covers success,
// message failures and status failures alike.
std::optional<std::string> error_text(const update::FetchResult& r) {
    if (r) return std::nullopt;
    if (const auto* m = std::get_if<Message>(&r.error())) return m->text;
    return "status";
}

// Only a JSON true in draft or prerelease refuses the answer. The string "true" and the number 1
// are ignored. tag_name must be a string that parse_version accepts. The body must be exactly one
// JSON object, with nothing after it but white space. Invalid UTF-8 anywhere, even in an unused
// field, fails with its own message instead of the shared refusal.
TEST(ReleaseAnswer, RejectsWhatTheUpdaterMustNotOffer) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> error;  // none: accepted
    };
    const Case cases[] = {
        {"plain", R"({"tag_name":"v1.2.0"})", std::nullopt},
        {"draft true", R"({"draft":true,"tag_name":"1.2.0"})", rejection()},
        {"draft text", R"({"draft":"true","tag_name":"1.2.0"})", std::nullopt},
        {"draft false", R"({"draft":false,"tag_name":"1.2.0"})", std::nullopt},
        {"prerelease true", R"({"prerelease":true,"tag_name":"1.2.0"})", rejection()},
        {"prerelease one", R"({"prerelease":1,"tag_name":"1.2.0"})", std::nullopt},
        {"tag vv", R"({"tag_name":"vv0.7.0"})", rejection()},
        {"tag four parts", R"({"tag_name":"0.7.0.1"})", rejection()},
        {"tag letter", R"({"tag_name":"0.x"})", rejection()},
        {"tag empty", R"({"tag_name":""})", rejection()},
        {"tag number", R"({"tag_name":1.2})", rejection()},
        {"tag missing", R"({"name":"1.2.0"})", rejection()},
        {"array", R"([{"tag_name":"1.2.0"}])", rejection()},
        {"string", R"("1.2.0")", rejection()},
        {"not json", "<html>", rejection()},
        {"empty", "", rejection()},
        {"trailing text", R"({"tag_name":"1.2.0"} x)", rejection()},
        {"second value", R"({"tag_name":"1.2.0"}{})", rejection()},
        {"trailing white space", "{\"tag_name\":\"1.2.0\"} \t\r\n", std::nullopt},
        {"cut short", R"({"tag_name":"1.2.0")", rejection()},
        {"not utf-8", "{\"tag_name\":\"1.2.0\",\"body\":\"\xff\"}",
         "stream did not contain valid UTF-8"},
    };
    // Each body goes through release_from_body; the accepted ones compare as nullopt.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_text(parse(c.body)), c.error);
    }
}

TEST(ReleaseAnswer, TagAssetsAndPageUrl) {
    // The tag " v1.2.0" shows the space and the v are dropped, leaving "1.2.0". Only asset objects
    // with a string name and a string browser_download_url are kept, and in their original order.
    // Numbers, strings, null, objects without a url, and objects whose url is not a string are
    // skipped. Key order inside an object and extra keys such as size make no difference.
    const auto r = parse(R"({"tag_name":" v1.2.0","html_url":"https://web.example.test/o/r/1",
        "assets":[{"name":"a","browser_download_url":"https://d/a"},
                  {"name":"b"},
                  {"name":"c","browser_download_url":3},
                  7, "x", null,
                  {"browser_download_url":"https://d/d","name":"d","size":1}]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tag, "1.2.0");
    EXPECT_EQ(r->page_url, "https://web.example.test/o/r/1");
    const std::vector<update::ReleaseAsset> want{{"a", "https://d/a"}, {"d", "https://d/d"}};
    EXPECT_EQ(r->assets, want);

    struct Case {
        const char* name;
        std::string body;
        std::string page_url;
    };
    // Whenever html_url is not a string that starts with the allowed web prefix, page_url falls
    // back to the releases page. A match without the prefix's trailing slash does not count.
    // Neither does a host that only begins with the same characters, a number, or a missing field.
    // None of these refuse the release itself.
    const std::string releases = test_location().releases_page;
    const Case cases[] = {
        {"other host", R"({"tag_name":"1.0","html_url":"https://evil.test/o/r"})", releases},
        {"prefix without slash", R"({"tag_name":"1.0","html_url":"https://web.example.test"})",
         releases},
        {"look-alike host",
         R"({"tag_name":"1.0","html_url":"https://web.example.test.evil.test/x"})", releases},
        {"number", R"({"tag_name":"1.0","html_url":5})", releases},
        {"missing", R"({"tag_name":"1.0"})", releases},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse(c.body);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->page_url, c.page_url);
    }
    // An assets value that is an object rather than an array gives no assets, but the release is
    // still accepted.
    const auto object_assets = parse(R"({"tag_name":"1.0","assets":{"name":"a"}})");
    ASSERT_TRUE(object_assets);
    EXPECT_TRUE(object_assets->assets.empty());
}

// Builds a Release with a fixed page URL and one asset per name, in the given order. The asset
// URLs play no part in the checks that use it.
update::Release release_with(std::string tag, std::vector<std::string> names) {
    update::Release r{
        std::move(tag), "https://web.example.test/owner/morvi-port/releases/tag/x", {}};
    for (auto& n : names) r.assets.push_back({std::move(n), "https://d/" + n});
    return r;
}

// has_package needs both the name package_asset_name builds from the tag and "SHA256SUMS.txt".
// Both must match exactly, including case, and they may appear in any order among other assets. A
// name built with a "v" before the version does not count.
TEST(ReleaseAnswer, PackageNeedsBothAssetsNamedExactly) {
    const std::string package = "morvi-port-1.2.0-linux-x86_64.tar.gz";
    EXPECT_EQ(update::package_asset_name("1.2.0"), package);
    struct Case {
        std::vector<std::string> names;
        bool has;
    };
    const Case cases[] = {
        {{package, "SHA256SUMS.txt"}, true},
        {{"SHA256SUMS.txt", "x", package}, true},
        {{package}, false},
        {{"SHA256SUMS.txt"}, false},
        {{package, "sha256sums.txt"}, false},
        {{"morvi-port-v1.2.0-linux-x86_64.tar.gz", "SHA256SUMS.txt"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.names));
        EXPECT_EQ(release_with("1.2.0", c.names).has_package(), c.has);
    }
}

// check_update_command turns a fetch result into a text and a success flag. A 404 counts as
// success, because no release exists yet, and the text points at the releases page. Any other
// status, such as 403, fails. A message error fails, and its text is printed followed by a period.
// A newer release counts as success whether or not its package is complete. An equal version,
// including a build suffix, reports the running version, not the tag.
TEST(CheckUpdateCommand, SixOutcomesWithTheirExitFlags) {
    const std::string package = "morvi-port-1.2.0-linux-x86_64.tar.gz";
    struct Case {
        const char* name;
        update::FetchResult fetched;
        std::string text;
        bool success;
    };
    const Case cases[] = {
        {"transport failure", morvi::Unexpected<update::FetchError>(Message{"Timeout was reached"}),
         "Could not check for updates: Timeout was reached.", false},
        {"not utf-8",
         morvi::Unexpected<update::FetchError>(Message{"stream did not contain valid UTF-8"}),
         "Could not check for updates: stream did not contain valid UTF-8.", false},
        {"nothing published", morvi::Unexpected<update::FetchError>(Status{404}),
         "No release has been published yet (you have 0.6.1). "
         "https://web.example.test/owner/morvi-port/releases",
         true},
        {"forbidden", morvi::Unexpected<update::FetchError>(Status{403}),
         "Could not check for updates: GitHub answered with error 403. Try again later.", false},
        {"newer with package", release_with("1.2.0", {package, "SHA256SUMS.txt"}),
         "A new version is available: 1.2.0 (you have 0.6.1).\nDownload it from "
         "https://web.example.test/owner/morvi-port/releases/tag/x",
         true},
        {"newer without checksums", release_with("1.2.0", {package}),
         "Version 1.2.0 is out (you have 0.6.1), but its download for your system is not ready "
         "yet. Try again later.",
         true},
        {"same version", release_with("0.6.1", {}), "You have the newest version (0.6.1).", true},
        {"build of the same version", release_with("0.6.1+build7", {}),
         "You have the newest version (0.6.1).", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda hands back the prepared result, so the command reaches no network and only
        // the mapping to text and flag is tested.
        const auto out = update::check_update_command([&] { return c.fetched; }, test_location());
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.success, c.success);
    }
}

// A build without an owner account has no release address: every update question fails at
// once through the usual failure path, with the reason, and nothing is contacted.
TEST(ProjectLocation, WithoutAnOwnerEveryQuestionFailsWithoutARequest) {
    // An empty owner gives a ProjectLocation equal to a default-constructed one, with every
    // address empty. Any other owner fills in the API path and a download prefix derived from the
    // project page.
    const update::ProjectLocation none = update::project_location_for("");
    EXPECT_EQ(none, update::ProjectLocation{});
    const auto someone = update::project_location_for("someone");
    EXPECT_TRUE(someone.latest_release_url.ends_with("/repos/someone/morvi-port/releases/latest"));
    EXPECT_EQ(someone.download_prefix, someone.project_page + "/releases/download/");
    // project_location() is the location for the owner fixed when the program was built.
    EXPECT_EQ(update::project_location(), update::project_location_for(MORVI_BUILD_UPDATE_OWNER));

    const std::string reason(update::no_release_address);
    // With an empty release URL, fetch_latest_release fails with a Message carrying
    // no_release_address. That error then takes the same path as any transport failure below.
    const auto fetched =
        update::fetch_latest_release(update::FetchTarget{none.latest_release_url, {}}, none);
    EXPECT_EQ(error_text(fetched), reason);
    // check_result reports such a result as unanswered and also sets no_release_address, so a
    // caller can tell this case apart from a failed request.
    EXPECT_FALSE(update::check_result(fetched).answered);
    EXPECT_TRUE(update::check_result(fetched).no_release_address);
    const auto command = update::check_update_command([&] { return fetched; }, none);
    EXPECT_EQ(command.text, "Could not check for updates: " + reason + ".");
    EXPECT_FALSE(command.success);

    // The transport only records that it was called. download and install must refuse before they
    // reach it, which the two EXPECT_FALSE(requested) checks confirm.
    bool requested = false;
    const update::Transport transport = [&](const std::string&, const update::BodySink&) {
        requested = true;
        return std::optional<std::string>{};
    };
    const auto got = update::download("https://anywhere.test/x", transport, none);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), update::InstallOutcome{install_outcome::Failed{reason}});
    EXPECT_FALSE(requested);

    // install takes its fetch, transport and location from the Installer. Without a release
    // address it ends in a Failed status carrying the upper-case menu reason, not the sentence
    // used by the command.
    update::Installer installer;
    installer.fetch = [&] { return fetched; };
    installer.transport = transport;
    installer.location = none;
    EXPECT_EQ(update::install(installer),
              UpdateStatus{update_status::Failed{"NO RELEASE ADDRESS"}});
    EXPECT_FALSE(requested);

    // The build as configured by default: the program's own questions ask nothing either.
    if (!update::project_location().latest_release_url.empty()) return;
    // These forms take no arguments and fall back to project_location(), so they are checked only
    // when the build's own location is empty; otherwise the test ends at the return above.
    EXPECT_EQ(error_text(update::fetch_latest_release()), reason);
    EXPECT_TRUE(update::check_result(update::fetch_latest_release()).no_release_address);
    EXPECT_EQ(update::check_update_command().text, command.text);
}

// check_thread runs the fetch once, sends exactly one CheckResult, and then drops its sender.
// answered is true for a release or a 404 and false for any other status or message. release is
// set only when a release came back.
TEST(CheckWorker, SendsOneResultAnsweredOnlyForAReleaseOr404) {
    struct Case {
        const char* name;
        update::FetchResult fetched;
        bool has_release;
        bool answered;
    };
    const Case cases[] = {
        {"release", release_with("1.0", {}), true, true},
        {"404", morvi::Unexpected<update::FetchError>(Status{404}), false, true},
        {"500", morvi::Unexpected<update::FetchError>(Status{500}), false, false},
        {"transport", morvi::Unexpected<update::FetchError>(Message{"x"}), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [sender, receiver] = morvi::make_channel<update::CheckResult>();
        update::check_thread(std::move(sender), [&] { return c.fetched; });
        auto got = receiver.poll();
        ASSERT_EQ(got.state, morvi::PollState::Ready);
        EXPECT_EQ(got.value->release.has_value(), c.has_release);
        EXPECT_EQ(got.value->answered, c.answered);
        // A second poll reports Closed, showing nothing more was sent and the sender is gone.
        EXPECT_EQ(receiver.poll().state, morvi::PollState::Closed);
    }
    // A receiver that is gone: the result is dropped quietly.
    auto [sender, receiver] = morvi::make_channel<update::CheckResult>();
    { auto gone = std::move(receiver); }
    // The receiver was destroyed in the block above, so the send has nowhere to go. The only
    // expectation is that check_thread still returns.
    update::check_thread(std::move(sender),
                         [] { return update::FetchResult(release_with("1", {})); });
}

}  // namespace
