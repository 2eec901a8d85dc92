// The release check over real TLS to a server on this machine, with a certificate authority
// made for the test: trusted it answers, untrusted the request fails.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "https_server.hpp"
#include "morvi/app/update.hpp"

namespace {

namespace fs = std::filesystem;
using update_test::LocalHttpsServer;

// Builds on TlsFixture and writes the release answer under www at the path the request URL names.
// The answer is a newer tag with both package assets, so the command offers it.
struct TlsRelease : update_test::TlsFixture {
    void SetUp() override {
        TlsFixture::SetUp();
        // If the base fixture skipped or failed, nothing is written and the test body does not
        // run.
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(www / "repos/owner/morvi-port/releases");
        std::ofstream(www / "repos/owner/morvi-port/releases/latest", std::ios::binary)
            << R"({"tag_name":"v1.2.0","html_url":"https://web.example.test/owner/x","assets":[)"
            << R"({"name":"morvi-port-1.2.0-linux-x86_64.tar.gz","browser_download_url":"u"},)"
            << R"({"name":"SHA256SUMS.txt","browser_download_url":"v"}]})";
    }
};

// The first address is empty, because each request here passes its URL directly in a FetchTarget.
// The served html_url starts with the second address, so page_url keeps it.
update::ProjectLocation location() {
    return {"", "https://web.example.test/", "https://web.example.test/owner/morvi-port",
            "https://web.example.test/owner/morvi-port/releases",
            "https://web.example.test/owner/morvi-port/releases/download/"};
}

TEST_F(TlsRelease, TrustedCertificateAnswersAndAnUntrustedOneFails) {
    // free_port gives 0 when it finds no port, which stops the test here.
    const int port = update_test::free_port();
    ASSERT_NE(port, 0);
    LocalHttpsServer server(www, server_cert, server_key, port, 5);
    ASSERT_TRUE(server.ready());
    const std::string url =
        "https://127.0.0.1:" + std::to_string(port) + "/repos/owner/morvi-port/releases/latest";

    const auto start = std::chrono::steady_clock::now();
    // The FetchTarget pairs the URL with the certificate authority file used to verify the server.
    const auto trusted = update::fetch_latest_release({url, ca_cert}, location());
    ASSERT_TRUE(trusted) << testing::PrintToString(trusted.error().index());
    EXPECT_EQ(trusted->tag, "1.2.0");
    EXPECT_EQ(trusted->page_url, "https://web.example.test/owner/x");

    // The same server checked against a different authority must fail with a Message carrying a
    // non-empty reason.
    const auto untrusted = update::fetch_latest_release({url, other_ca_cert}, location());
    ASSERT_FALSE(untrusted);
    const auto* message = std::get_if<update::fetch_error::Message>(&untrusted.error());
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->text.empty());

    // --check-update's text and flag over the same two connections.
    const auto command = [&](const fs::path& ca) {
        return update::check_update_command(
            [&] {
                return update::fetch_latest_release({url, ca}, location());
            },
            location());
    };
    const auto offered = command(ca_cert);
    EXPECT_EQ(offered.text,
              "A new version is available: 1.2.0 (you have 0.6.1).\n"
              "Download it from https://web.example.test/owner/x");
    EXPECT_TRUE(offered.success);
    const auto refused = command(other_ca_cert);
    EXPECT_TRUE(refused.text.starts_with("Could not check for updates: ")) << refused.text;
    EXPECT_FALSE(refused.success);
    // Bounds the total time of all four requests made above.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(21));
}

}  // namespace
