// Fuzzes the self-updater's readers of what the release service sends. The first input byte
// picks the way in: 0 the release answer (and the check's text for it), 1 a version text, 2 a
// checksum list, 3 a ZIP package and 4 a gzip-compressed tar package, each checked against a
// list that names it with its right digest and installed over a program in a scratch folder.
// Whatever the package holds, only the program's own file, its new and its old file change.
#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/app/update.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/testkit/fuzz_scratch.hpp"

namespace update_fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view program_name = "morvi-app";

// Puts the way byte ahead of the content; `one` takes that byte modulo 5 to choose the reader.
Bytes with_way(std::uint8_t way, std::span<const std::uint8_t> rest) {
    Bytes out{way};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Views the text's characters as bytes, which the span overload then copies after the way byte.
Bytes with_way(std::uint8_t way, std::string_view text) {
    return with_way(way,
                    std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A ZIP package of the program and a readme, as a release holds it.
Bytes zip_package(std::string_view program) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty in-memory source; the extra reference from zip_source_keep keeps it alive after
    // zip_close releases the archive, so the written package can still be read from it.
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    const std::string readme = "Read me.";
    // zip_source_buffer with 0 as its last argument does not copy, so `readme` and `program` must
    // outlive zip_close, which is when the data is read.
    zip_file_add(archive, "morvi/README.txt",
                 zip_source_buffer(archive, readme.data(), readme.size(), 0), 0);
    zip_file_add(archive, "morvi/morvi-app",
                 zip_source_buffer(archive, program.data(), program.size(), 0), 0);
    // Only after zip_close does the source hold the finished archive, so its size is taken and its
    // bytes read after this.
    zip_close(archive);
    zip_stat_t stat;
    zip_source_stat(out, &stat);
    Bytes bytes(static_cast<std::size_t>(stat.size));
    zip_source_open(out);
    zip_source_read(out, bytes.data(), bytes.size());
    zip_source_close(out);
    // Drops the reference kept above and frees the source.
    zip_source_free(out);
    zip_error_fini(&error);
    return bytes;
}

// The same as a gzip-compressed tar archive with a folder entry.
Bytes tar_gz_package(std::string_view program) {
    archive* out = archive_write_new();
    archive_write_add_filter_gzip(out);
    archive_write_set_format(out, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED);
    // A fixed 64 KiB output buffer; archive_write_open_memory stores the number of bytes written
    // in `used`, and the buffer is trimmed to that at the end.
    Bytes buffer(1 << 16);
    std::size_t used = 0;
    archive_write_open_memory(out, buffer.data(), buffer.size(), &used);
    archive_entry* folder = archive_entry_new();
    archive_entry_set_pathname(folder, "morvi");
    archive_entry_set_filetype(folder, AE_IFDIR);
    archive_entry_set_perm(folder, 0755);
    archive_write_header(out, folder);
    archive_entry_free(folder);
    archive_entry* file = archive_entry_new();
    archive_entry_set_pathname(file, "morvi/morvi-app");
    archive_entry_set_filetype(file, AE_IFREG);
    archive_entry_set_perm(file, 0755);
    // The size must be set before the header is written, because a tar header carries the size
    // ahead of the data.
    archive_entry_set_size(file, static_cast<la_int64_t>(program.size()));
    archive_write_header(out, file);
    archive_write_data(out, program.data(), program.size());
    archive_entry_free(file);
    // Closing flushes the gzip stream and the tar end blocks, so `used` then counts the whole
    // package.
    archive_write_close(out);
    archive_write_free(out);
    buffer.resize(used);
    return buffer;
}

// Each call clears the scratch folder first, so files left by an earlier input cannot fail the
// check below.
void install(std::string_view package_name, std::span<const std::uint8_t> package) {
    static const testkit::FuzzScratch scratch("update_fuzz");
    scratch.clear();
    const Bytes old_program{'o', 'l', 'd'};
    const auto program = scratch.write(std::filesystem::path("bin") / program_name, old_program);
    const auto folder = program.parent_path();
    // One line naming the package with its own digest, so verification passes and the fuzzed bytes
    // reach the install step.
    const std::string list = sha256_hex(package) + "  " + std::string(package_name) + "\n";
    (void)update::verify_and_install(package_name, package, list, program);
    const std::set<std::filesystem::path> allowed{program, update::new_program_path(program),
                                                  update::old_program_path(program)};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path())) {
        // The walk also lists the "bin" folder, which is exempt; any other path, such as a file a
        // package placed beside it or deeper, aborts the run.
        if (entry.path() != folder && !allowed.contains(entry.path())) std::abort();
    }
    // The program must still exist afterwards, whether the install succeeded or failed.
    if (!std::filesystem::exists(program)) std::abort();
}

}  // namespace

std::vector<Bytes> seeds() {
    const std::string answer =
        R"({"tag_name":"v0.7.0","draft":false,"prerelease":false,)"
        R"("html_url":"https://github.com/morvi-project/morvi/releases/tag/v0.7.0","assets":[)"
        R"({"name":"morvi-port-0.7.0-linux-x86_64.tar.gz","browser_download_url":)"
        R"("https://github.com/morvi-project/morvi/releases/download/v0.7.0/x.tar.gz"},)"
        R"({"name":"SHA256SUMS.txt","browser_download_url":)"
        R"("https://github.com/morvi-project/morvi/releases/download/v0.7.0/SHA256SUMS.txt"}]})";
    // The first line ends in CRLF with a lowercase digest; the second has an uppercase digest and
    // the " *./" form of the name.
    const std::string list = std::string(64, 'a') + "  morvi-port-0.7.0-linux-x86_64.tar.gz\r\n" +
                             std::string(64, 'B') + " *./other.zip\n";
    // Split into two literals because "\x7fELF" would read the E as a further hex digit of the
    // escape.
    const std::string program =
        "\x7f"
        "ELF a new program";
    return {with_way(0, answer), with_way(1, "v1.2.3-rc.1+build"), with_way(2, list),
            with_way(3, zip_package(program)), with_way(4, tar_gz_package(program))};
}

void one(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    const auto rest = bytes.subspan(1);
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    // Way bytes wrap: 7, for example, gives 2 and reads a checksum list.
    switch (bytes[0] % 5) {
        case 0: {
            const auto& location = update::project_location();
            const auto release = update::release_from_body(text, location);
            if (release) {
                (void)update::is_newer(release->tag);
                (void)release->has_package();
            }
            (void)update::check_update_command([&] { return release; }, location);
            break;
        }
        case 1:
            (void)update::parse_version(text);
            (void)update::is_newer(text);
            break;
        case 2: {
            const auto digest = update::listed_checksum(text, update::package_asset_name("0.7.0"));
            // Any digest found must be exactly 64 characters from 0-9 and a-f; anything else
            // aborts the run.
            if (digest && (digest->size() != 64 || !std::ranges::all_of(*digest, [](char c) {
                               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                           }))) {
                std::abort();
            }
            break;
        }
        case 3:
            // Way 3 hands the input to the installer under a .zip package name.
            install("morvi-port-0.7.0-windows-x86_64.zip", rest);
            break;
        default:
            install(update::package_asset_name("0.7.0"), rest);
            break;
    }
}

}  // namespace update_fuzz
