// The installer: the release asked for again, the package and its checksum list downloaded from
// the project's own releases within their limit, the checksum line found and compared, and
// each outcome with its console line and status; fake transports, and once end to end over
// TLS from a server on this machine into a temporary program that then starts as the new one.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "https_server.hpp"
#include "morvi/app/update.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "morvi/testkit/text_bytes.hpp"
#include "package.hpp"
#include "permissions.hpp"
#include "test_files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace install_outcome;
using update::Bytes;

// The installer looks for an asset of exactly this name: the "no package for this system" case
// removes it and the error message names it.
const std::string package_name = "morvi-port-1.2.0-linux-x86_64.tar.gz";
// Downloads are allowed only under this prefix, including its trailing slash, so
// ".../releases/downloadx" in the Download test fails the match.
const std::string prefix = "https://dl.example.test/owner/morvi-port/releases/download/";
const std::string package_url = prefix + "v1.2.0/" + package_name;
const std::string sums_url = prefix + "v1.2.0/SHA256SUMS.txt";
const std::string page_url = "https://web.example.test/owner/morvi-port/releases/tag/v1.2.0";

// The last field is the download prefix that download checks every address against; the page URL's
// host, web.example.test, is the one whose pages the installer opens.
update::ProjectLocation install_location() {
    return {"", "https://web.example.test/", "https://web.example.test/owner/morvi-port",
            "https://web.example.test/owner/morvi-port/releases", prefix};
}

using test_files::read_or_empty;

// Answers from a table of addresses, and remembers every request.
struct FakeServer {
    // Keyed by full address. requested records every address asked for, in order, including the
    // ones that get a 404, so a test can prove no request was made.
    std::map<std::string, Bytes> files;
    std::vector<std::string> requested;

    update::Transport transport() {
        return [this](const std::string& url,
                      const update::BodySink& sink) -> std::optional<std::string> {
            requested.push_back(url);
            const auto it = files.find(url);
            // download passes this text on after "the download failed: ", as the 404 cases expect.
            if (it == files.end()) return "The requested URL returned error: 404";
            (void)sink(it->second);
            return std::nullopt;
        };
    }
};

// Hands out `total` zero bytes in pieces of 1 MiB and notes whether the sink stopped it.
struct ZeroStream {
    // Bytes to send; a test sets it one past the limit to see the download refused.
    std::size_t total;
    bool stopped = false;
    int calls = 0;

    update::Transport transport() {
        return [this](const std::string&, const update::BodySink& sink) {
            ++calls;
            // One 1 MiB piece is reused for every call, and the last call gets only what remains:
            // for 256 MiB + 1 that is 256 full pieces, then a 1-byte piece.
            const Bytes piece(1024 * 1024, 0);
            for (std::size_t sent = 0; sent < total;) {
                const std::size_t n = std::min(piece.size(), total - sent);
                // A false answer from the sink ends the stream at once, which is how the limit
                // test sees that download stopped it.
                if (!sink({piece.data(), n})) {
                    stopped = true;
                    break;
                }
                sent += n;
            }
            // No error is reported even when the stream is stopped, so the "too big" outcome must
            // come from download itself.
            return std::optional<std::string>{};
        };
    }
};

// The three near misses are another host, plain http, and a path that matches the prefix text
// without its trailing slash.
TEST(Download, AddressesOutsideTheProjectsReleasesAreRefusedWithoutARequest) {
    FakeServer server;
    for (const std::string url : {"https://elsewhere.test/owner/morvi-port/releases/download/v1/x",
                                  "http://dl.example.test/owner/morvi-port/releases/download/v1/x",
                                  "https://dl.example.test/owner/morvi-port/releases/downloadx"}) {
        SCOPED_TRACE(url);
        const auto got = update::download(url, server.transport(), install_location());
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), update::InstallOutcome{Failed{
                                   "refusing to download from outside the project's releases"}});
    }
    // Every refusal happens before the transport is called.
    EXPECT_TRUE(server.requested.empty());
}

TEST(Download, TheLimitIsExactly256MiB) {
    const std::size_t limit = update::max_download_bytes;
    // 256 MiB is 256 × 1024 × 1024 = 268,435,456 bytes. Exactly that many are accepted, and one
    // byte more is refused.
    ASSERT_EQ(limit, 268'435'456U);
    {
        ZeroStream stream{limit};
        const auto got = update::download(package_url, stream.transport(), install_location());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->size(), limit);
        EXPECT_FALSE(stream.stopped);
    }
    {
        ZeroStream stream{limit + 1};
        const auto got = update::download(package_url, stream.transport(), install_location());
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(),
                  update::InstallOutcome{Failed{"the download is too big, giving up"}});
        EXPECT_TRUE(stream.stopped);
    }
}

// The server has no files, so the package address gets the 404 text, wrapped by download.
TEST(Download, ATransportFailureIsTheDownloadsFailure) {
    FakeServer server;
    const auto got = update::download(package_url, server.transport(), install_location());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), update::InstallOutcome{Failed{
                               "the download failed: The requested URL returned error: 404"}});
}

// A digest is 64 hex digits and comes back in lower case. Name and digest may be split by spaces,
// a tab or an ideographic space, with "*" marks and one "./". A line that is not well formed is
// skipped, the first good line wins, and the name must match exactly.
TEST(ChecksumList, TheFirstWellFormedLineForThePackageDecides) {
    const std::string a(64, 'a');
    const std::string b(64, 'b');
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    const std::string lower = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    struct Case {
        const char* name;
        std::string list;
        std::optional<std::string> digest;
    };
    // Each case pairs a checksum list with the digest expected for package_name, or nullopt when
    // no line qualifies.
    const Case cases[] = {
        {"two spaces", a + "  " + package_name + "\n", a},
        {"upper-case digest", upper + "  " + package_name + "\n", lower},
        {"binary mark", a + " *" + package_name, a},
        {"marks and a folder dot", a + " **./" + package_name, a},
        {"a folder dot", a + " ./" + package_name, a},
        {"a tab and CRLF", a + "\t" + package_name + "\r\n", a},
        {"white space around", "  " + a + "   " + package_name + "  \n", a},
        {"an ideographic space", a + "\u3000" + package_name, a},
        {"63 digits first, then a good line",
         a.substr(1) + "  " + package_name + "\n" + b + "  " + package_name + "\n", b},
        {"a letter that is no digit", std::string(63, 'a') + "g  " + package_name, std::nullopt},
        {"the first of two good lines", a + "  " + package_name + "\n" + b + "  " + package_name,
         a},
        {"another file only", a + "  morvi-port-1.2.0-linux-x86_64.tar.gz.sig\n", std::nullopt},
        {"no white space", a + package_name, std::nullopt},
        {"two folder dots", a + " ././" + package_name, std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(update::listed_checksum(c.list, package_name), c.digest);
    }
}

// A program file in a fresh folder and a release that offers 1.2.0 with its package.
// The cases' arrangements reach into it, so its members are open.
class Install : public testing::Test {
public:
    // Each Install test gets its own folder, so the program file and anything the installer leaves
    // behind can be listed afterwards.
    testkit::TempDir dir_;
    fs::path program_ = dir_ / "morvi-app";
    FakeServer server_;
    std::vector<std::string> opened_;
    // The archive holds one file, "NEW", in a versioned folder, so a successful install changes
    // the program's content from "OLD" to "NEW".
    Bytes package_ = update_test::tar_gz_package({{"morvi-port-1.2.0/morvi-app", "NEW"}});
    // The package comes first and the checksum list second. The cases rely on this order when they
    // erase begin() or pop_back().
    update::Release release_{
        "1.2.0", page_url, {{package_name, package_url}, {"SHA256SUMS.txt", sums_url}}};
    // When set, this replaces the release as the fetch answer, e.g. with a fetch error.
    std::optional<update::FetchResult> fetched_;

    void SetUp() override {
        std::ofstream(program_) << "OLD";
        server_.files[package_url] = package_;
        // The checksum list is built from the package's real SHA-256, so an install succeeds
        // unless a case changes one of them.
        server_.files[sums_url] =
            testkit::text_bytes(sha256_hex(package_) + "  " + package_name + "\n");
    }

    update::Installer installer() {
        update::Installer in;
        // fetch copies fetched_ or release_ when it is called, not when the Installer is built, so
        // arrangements made after installer() still count.
        in.fetch = [this] { return fetched_ ? *fetched_ : update::FetchResult(release_); };
        in.transport = server_.transport();
        in.program = [this]() -> morvi::Result<fs::path> { return program_; };
        in.location = install_location();
        // Pages are only recorded, never opened, so a test can check which address the installer
        // chose.
        in.open_page = [this](const std::string& url) { opened_.push_back(url); };
        return in;
    }

    struct Ran {
        UpdateStatus status;
        std::string out;
        std::string err;
    };
    // Both streams are captured around install alone. Stdout is collected before stderr, and each
    // GetCaptured call ends its capture.
    Ran run(const update::Installer& in) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        UpdateStatus status = update::install(in);
        std::string out = testing::internal::GetCapturedStdout();
        return {std::move(status), std::move(out), testing::internal::GetCapturedStderr()};
    }
};

// Two stderr prefixes: failures, and refusals over checksum problems that promise the program is
// untouched. Refusals pair with DOWNLOAD DAMAGED, failures with TRY AGAIN LATER.
const std::string failed_line = "morvi-app: update failed: ";
const std::string refused_line = "morvi-app: update not installed, nothing was changed: ";
const std::string page_line =
    "Version 1.2.0 is available, but the game cannot install it here. "
    "Download it from " +
    page_url + "\n";

// Apart from "installed", every outcome must leave "OLD" in place, no new-program file and no
// opened page. A fetch failure, or a release since tagged 0.6.1 rather than 1.2.0, prints nothing
// on either stream.
TEST_F(Install, EachOutcomeGivesItsStatusAndConsoleLine) {
    using namespace update_status;
    struct Case {
        const char* name;
        std::function<void(Install&, update::Installer&)> arrange;
        UpdateStatus status;
        std::string out;
        std::string err;
        std::string program = "OLD";
    };
    const std::vector<Case> cases = {
        {"the service cannot be reached",
         [](Install& t, update::Installer&) {
             // A fetch that fails gives NO CONNECTION with nothing printed, whatever its message.
             t.fetched_ = update::FetchResult(
                 morvi::Unexpected<update::FetchError>(update::fetch_error::Message{"timed out"}));
         },
         UpdateStatus{update_status::Failed{"NO CONNECTION"}}, "", ""},
        {"withdrawn since the offer",
         [](Install& t, update::Installer&) { t.release_.tag = "0.6.1"; }, None{}, "", ""},
        {"no package for this system",
         [](Install& t, update::Installer&) { t.release_.assets.erase(t.release_.assets.begin()); },
         update_status::Failed{"TRY AGAIN LATER"}, "",
         failed_line + "this release has no package for your system (" + package_name + ")\n"},
        {"no checksum list", [](Install& t, update::Installer&) { t.release_.assets.pop_back(); },
         update_status::Failed{"DOWNLOAD DAMAGED"}, "",
         refused_line + "this release has no checksum file (SHA256SUMS.txt)\n"},
        {"the program's path is unknown",
         [](Install&, update::Installer& in) {
             // The error from locating the program is printed as it stands after the failure
             // prefix.
             in.program = []() -> morvi::Result<fs::path> { return morvi::fail("no such file"); };
         },
         update_status::Failed{"TRY AGAIN LATER"}, "", failed_line + "no such file\n"},
        {"a checksum list in UTF-16",
         [](Install& t, update::Installer&) {
             // A checksum list that starts with these non-ASCII bytes must be called unreadable
             // rather than searched for a line.
             t.server_.files[sums_url] = {0xff, 0xfe, 'a', 0, ' ', 0, 'b', 0};
         },
         update_status::Failed{"DOWNLOAD DAMAGED"}, "",
         refused_line + "the checksum file is unreadable\n"},
        {"a package outside the project's releases",
         [](Install& t, update::Installer&) {
             // download's prefix check refuses an asset on another host before any request is
             // made.
             t.release_.assets[0].browser_download_url = "https://elsewhere.test/" + package_name;
         },
         update_status::Failed{"TRY AGAIN LATER"}, "",
         failed_line + "refusing to download from outside the project's releases\n"},
        {"the package cannot be downloaded",
         [](Install& t, update::Installer&) { t.server_.files.erase(package_url); },
         update_status::Failed{"TRY AGAIN LATER"}, "",
         failed_line + "the download failed: The requested URL returned error: 404\n"},
        {"no line for the package",
         [](Install& t, update::Installer&) {
             // This line's digest is well formed but belongs to another name, so the package has
             // no checksum.
             t.server_.files[sums_url] = testkit::text_bytes(std::string(64, 'a') + "  other");
         },
         update_status::Failed{"DOWNLOAD DAMAGED"}, "",
         refused_line + "the release has no checksum for " + package_name + "\n"},
        {"a digest that does not match",
         [](Install& t, update::Installer&) { t.server_.files[package_url].push_back(0); },
         update_status::Failed{"DOWNLOAD DAMAGED"}, "",
         refused_line + "the download is damaged (its checksum does not match)\n"},
        {"an empty program",
         [](Install& t, update::Installer&) {
             // The checksum matches this archive, so only the content check can fail it: its
             // program entry has no bytes.
             const Bytes empty = update_test::tar_gz_package({{"morvi-app", ""}});
             t.server_.files[package_url] = empty;
             t.server_.files[sums_url] =
                 testkit::text_bytes(sha256_hex(empty) + "  " + package_name);
         },
         update_status::Failed{"TRY AGAIN LATER"}, "",
         failed_line + "the download looks wrong (the program in it is empty)\n"},
        {"installed", [](Install&, update::Installer&) {}, Updated{}, "", "", "NEW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp is called again because each case may have changed the program file or erased
        // server entries. It rewrites "OLD" and puts both files back.
        SetUp();
        fetched_.reset();
        // release_ is reset by hand because arrangements edit its tag and assets directly.
        release_ = {"1.2.0", page_url, {{package_name, package_url}, {"SHA256SUMS.txt", sums_url}}};
        update::Installer in = installer();
        c.arrange(*this, in);
        const Ran ran = run(in);
        EXPECT_EQ(ran.status, c.status);
        EXPECT_EQ(ran.out, c.out);
        EXPECT_EQ(ran.err, c.err);
        EXPECT_EQ(read_or_empty(program_), c.program);
        // Every outcome, failed or not, must leave no staged new program beside the old one.
        EXPECT_FALSE(fs::exists(update::new_program_path(program_)));
        EXPECT_TRUE(opened_.empty());
    }
}

TEST_F(Install, AProgramAPackageManagerOwnsOpensThePageWithoutDownloading) {
    update::Installer in = installer();
    // A program under a package manager's store is not replaced: the page is shown and opened, and
    // the server never sees a request.
    in.program = []() -> morvi::Result<fs::path> { return fs::path("/nix/store/abc/bin/x"); };
    const Ran ran = run(in);
    EXPECT_EQ(ran.status, UpdateStatus{update_status::PageOpened{}});
    EXPECT_EQ(ran.out, page_line);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(opened_, std::vector<std::string>{page_url});
    EXPECT_TRUE(server_.requested.empty());
}

TEST_F(Install, APageOffTheServicesWebSiteIsPrintedButNotOpened) {
    // A page on another host is printed but not handed to open_page; the status is still
    // PageOpened.
    release_.page_url = "https://elsewhere.test/morvi";
    update::Installer in = installer();
    in.program = []() -> morvi::Result<fs::path> { return fs::path("/app/bin/morvi-app"); };
    const Ran ran = run(in);
    EXPECT_EQ(ran.status, UpdateStatus{update_status::PageOpened{}});
    EXPECT_EQ(ran.out,
              "Version 1.2.0 is available, but the game cannot install it here. "
              "Download it from https://elsewhere.test/morvi\n");
    EXPECT_TRUE(opened_.empty());
}

TEST_F(Install, AReadOnlyProgramFolderOpensThePageAndLeavesNothingBehind) {
    // With the folder read-only the installer cannot stage a new program, so it falls back to the
    // page.
    fs::permissions(dir_.path(), fs::perms(0555));
    Ran ran;
    const update::Installer in = installer();
    update_test::with_file_permissions_binding([&] { ran = run(in); });
    // Write access is restored before any check, so the temporary folder can still be removed if
    // an expectation fails.
    fs::permissions(dir_.path(), fs::perms(0755));
    EXPECT_EQ(ran.status, UpdateStatus{update_status::PageOpened{}});
    EXPECT_EQ(ran.out, page_line);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(opened_, std::vector<std::string>{page_url});
    EXPECT_EQ(read_or_empty(program_), "OLD");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
        names.push_back(e.path().filename().string());
    }
    // Only the program is left in the folder: no staged, backup or temporary file.
    EXPECT_EQ(names, std::vector<std::string>{"morvi-app"});
}

// install_thread returns only after it has sent its status. One poll then gives Updated, and the
// next sees the channel closed, so exactly one status was sent.
TEST_F(Install, TheThreadBodySendsItsOneStatus) {
    auto [sender, receiver] = morvi::make_channel<UpdateStatus>();
    update::install_thread(std::move(sender), installer());
    auto polled = receiver.poll();
    ASSERT_EQ(polled.state, morvi::PollState::Ready);
    EXPECT_EQ(*polled.value, UpdateStatus{update_status::Updated{}});
    EXPECT_EQ(receiver.poll().state, morvi::PollState::Closed);
}

// The whole road over real TLS: the release, its checksum list and its package from a server
// on 127.0.0.1 that a test authority vouches for, into a temporary program that prints its
// version, which afterwards is the new one.
struct EndToEnd : update_test::TlsFixture {};

// Runs the program through the shell with stderr merged into the output. A popen failure yields
// "".
std::string output_of(const fs::path& program) {
    std::FILE* pipe = ::popen(("'" + program.string() + "' 2>&1").c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buffer[256];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

TEST_F(EndToEnd, AnUpdateFromALocalHttpsServerReplacesTheProgram) {
    // free_port returns 0 when it cannot get a port, and the test stops there.
    const int port = update_test::free_port();
    ASSERT_NE(port, 0);
    const std::string origin = "https://127.0.0.1:" + std::to_string(port);
    update::ProjectLocation location = install_location();
    location.download_prefix = origin + "/owner/morvi-port/releases/download/";

    // The name comes from package_asset_name, so it is the name the installer looks for on this
    // system.
    const std::string package = update::package_asset_name("0.7.0");
    const Bytes bytes = update_test::tar_gz_package(
        {{"morvi-port-0.7.0/README", "read me"},
         {"morvi-port-0.7.0/morvi-app", "#!/bin/sh\necho 'morvi-app 0.7.0'\n"}});
    // The server serves files relative to www, so this folder makes the download addresses resolve
    // to real files.
    const fs::path downloads = www / "owner/morvi-port/releases/download/v0.7.0";
    fs::create_directories(downloads);
    std::ofstream(downloads / package, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::ofstream(downloads / "SHA256SUMS.txt") << sha256_hex(bytes) << "  " << package << "\n";
    const std::string download = location.download_prefix + "v0.7.0/";
    fs::create_directories(www / "repos/owner/morvi-port/releases");
    // The latest-release answer is served as a plain file. Its tag carries a "v", and its assets
    // point at the two files written above.
    std::ofstream(www / "repos/owner/morvi-port/releases/latest")
        << R"({"tag_name":"v0.7.0","html_url":"https://web.example.test/owner/morvi-port",)"
        << R"("assets":[{"name":")" << package << R"(","browser_download_url":")" << download
        << package << R"("},{"name":"SHA256SUMS.txt","browser_download_url":")" << download
        << R"(SHA256SUMS.txt"}]})";

    const fs::path program = dir / "bin" / "morvi-app";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\necho 'morvi-app 0.6.1'\n";
    // The old program must be executable and report 0.6.1, so the later check shows the new
    // program is the one that runs.
    fs::permissions(program, fs::perms(0755));
    ASSERT_EQ(output_of(program), "morvi-app 0.6.1\n");

    // Four connections cover the readiness probe and the three downloads this install makes: the
    // release, the checksum list and the package.
    update_test::LocalHttpsServer server(www, server_cert, server_key, port, 4);
    ASSERT_TRUE(server.ready());
    update::Installer in;
    // Both the release request and the downloads trust only the test authority's certificate.
    const update::FetchTarget target{origin + "/repos/owner/morvi-port/releases/latest", ca_cert};
    in.fetch = [&] { return update::fetch_latest_release(target, location); };
    in.transport = update::https_transport(ca_cert);
    in.program = [&]() -> morvi::Result<fs::path> { return program; };
    in.location = location;
    // Any call to open_page fails the test, since a program in a writable folder is replaced in
    // place.
    in.open_page = [](const std::string&) { ADD_FAILURE() << "no page to open"; };
    testing::internal::CaptureStderr();
    const UpdateStatus status = update::install(in);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(status, UpdateStatus{update_status::Updated{}});

    EXPECT_EQ(output_of(program), "morvi-app 0.7.0\n");
    // The next start clears what the swap left.
    EXPECT_TRUE(fs::exists(update::old_program_path(program)));
    update::remove_leftovers(program);
    EXPECT_FALSE(fs::exists(update::old_program_path(program)));
    EXPECT_FALSE(fs::exists(update::new_program_path(program)));
}

}  // namespace
