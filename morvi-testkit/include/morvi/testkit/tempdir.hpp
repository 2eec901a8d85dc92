// A fresh, empty folder per test, removed when the test ends.
#pragma once

#include <filesystem>
#include <string_view>

namespace testkit {

class TempDir {
public:
    // A new empty folder named after the running test, below the build's test folder
    // (MORVI_TEST_TMP) or the system's temporary folder.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace testkit
