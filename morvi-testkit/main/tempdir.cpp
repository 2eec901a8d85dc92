// Per-test folders.
#include "morvi/testkit/tempdir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

namespace testkit {

// The folder is named "suite.test.pid.n" below the base, or "morvi.pid.n" when no test is running.
TempDir::TempDir() {
    namespace fs = std::filesystem;
    const char* base_env = std::getenv("MORVI_TEST_TMP");
    // An empty MORVI_TEST_TMP counts as unset, so the system's temporary folder is used.
    const fs::path base = base_env && *base_env ? fs::path(base_env) : fs::temp_directory_path();
    // The counter is shared by every TempDir in the process, so two folders made in one test get
    // different names, and the pid keeps processes running the same test apart.
    static std::atomic<int> counter{0};
    std::string name = "morvi";
    if (const auto* info = testing::UnitTest::GetInstance()->current_test_info()) {
        name = std::string(info->test_suite_name()) + "." + info->name();
        for (auto& c : name) {
            // Parameterised test names hold '/', which would otherwise make nested folders.
            if (c == '/') c = '_';
        }
    }
    path_ = base / (name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++));
    // A leftover folder of the same name is removed first, so the test always starts from an empty
    // one.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // Iteration ends quietly on the first error, so a missing or unreadable folder gives an empty
    // or partial list.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        out.push_back(it->path().filename().string());
    }
    std::ranges::sort(out);
    return out;
}

}  // namespace testkit
