// The fuzz targets' scratch folder.
#include "morvi/testkit/fuzz_scratch.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace testkit {

FuzzScratch::FuzzScratch(std::string_view target) {
    namespace fs = std::filesystem;
    // A set, non-empty MORVI_TEST_TMP takes the place of the system's temporary folder.
    const char* base_env = std::getenv("MORVI_TEST_TMP");
    const fs::path base = base_env && *base_env ? fs::path(base_env) : fs::temp_directory_path();
    // The process id keeps parallel runs of the same target apart; target "map" in process 1234
    // gives the folder "map.1234".
    path_ = base / (std::string(target) + "." + std::to_string(::getpid()));
    // Leftovers under the same name are removed first, so each run starts from an empty folder;
    // these calls throw on failure.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

FuzzScratch::~FuzzScratch() {
    // The error-code overloads keep the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void FuzzScratch::clear() const {
    std::error_code ignored;
    // Removes only the folder's entries and keeps the folder itself, so path_ stays usable; errors
    // are ignored.
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

std::filesystem::path FuzzScratch::write(const std::filesystem::path& name,
                                         std::span<const std::uint8_t> bytes) const {
    const auto path = path_ / name;
    // The name may hold subfolders, and they are created first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open or write aborts the process instead of leaving a partial file behind.
    if (!out) std::abort();
    return path;
}

}  // namespace testkit
