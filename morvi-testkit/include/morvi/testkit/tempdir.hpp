// A fresh, empty folder per test, removed when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// The names of the entries of a folder, sorted; none where the folder does not exist.
std::vector<std::string> names_in(const std::filesystem::path& folder);

}  // namespace testkit
