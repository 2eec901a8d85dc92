// A web server for the files of one folder over TLS on 127.0.0.1, with a certificate
// authority made for the test, for the updater's tests; never a connection off this machine.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "morvi/testkit/tempdir.hpp"

namespace update_test {

namespace fs = std::filesystem;

inline bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A free port on 127.0.0.1, as the system hands one out.
inline int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

inline bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// A web server for the files of one folder over TLS on 127.0.0.1, for a bounded number of
// connections; stopped when the test ends.
class LocalHttpsServer {
public:
    LocalHttpsServer(const fs::path& root, const fs::path& cert, const fs::path& key, int port,
                     int connections) {
        // Everything the child needs is made before the fork: it only changes folder and execs.
        const std::string accept = "127.0.0.1:" + std::to_string(port);
        const std::string count = std::to_string(connections);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(root.c_str()) != 0) ::_exit(127);
            ::execlp("openssl", "openssl", "s_server", "-quiet", "-WWW", "-accept", accept.c_str(),
                     "-naccept", count.c_str(), "-cert", cert.c_str(), "-key", key.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The first probe connection counts as one of the server's connections.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            if (accepts(port)) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~LocalHttpsServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Certificates of a test authority for 127.0.0.1, and one of another authority, in a fresh
// folder with an empty "www" beside them.
struct TlsFixture : testing::Test {
    testkit::TempDir dir;
    fs::path ca_cert = dir / "ca.pem";
    fs::path other_ca_cert = dir / "other-ca.pem";
    fs::path server_cert = dir / "server.pem";
    fs::path server_key = dir / "server.key";
    fs::path www = dir / "www";

    void SetUp() override {
        if (!run("openssl version")) GTEST_SKIP() << "openssl is not installed";
        const auto d = [&](const char* name) { return quoted(dir / name); };
        const bool made =
            run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-ca -keyout " +
                d("ca.key") + " -out " + quoted(ca_cert)) &&
            run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=other-ca -keyout " +
                d("other-ca.key") + " -out " + quoted(other_ca_cert)) &&
            run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " +
                quoted(server_key) + " -out " + d("server.csr")) &&
            [&] {
                std::ofstream(dir / "ext.cnf") << "subjectAltName=IP:127.0.0.1\n";
                return true;
            }() &&
            run("openssl x509 -req -days 2 -in " + d("server.csr") + " -CA " + quoted(ca_cert) +
                " -CAkey " + d("ca.key") + " -CAcreateserial -extfile " + d("ext.cnf") + " -out " +
                quoted(server_cert));
        ASSERT_TRUE(made);
        fs::create_directories(www);
    }
};

}  // namespace update_test
