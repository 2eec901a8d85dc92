// A scratch folder for the fuzz targets whose readers take files or install what they read:
// one per process, emptied before each input, removed when the process ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace testkit {

class FuzzScratch {
public:
    // Below the build's test folder (MORVI_TEST_TMP) or the system's temporary folder, named
    // after the target and the process.
    explicit FuzzScratch(std::string_view target);
    ~FuzzScratch();
    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    // Everything in the folder goes; the folder stays.
    void clear() const;
    // A file of the folder with the bytes, written plainly: the program's own atomic writes
    // wait for the disk, which would slow each input a hundredfold.
    std::filesystem::path write(const std::filesystem::path& name,
                                std::span<const std::uint8_t> bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace testkit
