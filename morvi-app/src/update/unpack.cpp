// The self-updater's package unpacking: the program's entry found by its file name in a ZIP
// archive or a gzip-compressed tar archive held in memory, with a size limit. Nothing is
// written to disk.
#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <memory>

#include "morvi/app/update.hpp"

namespace update {

namespace {

using namespace install_outcome;
using Extracted = morvi::Result<Bytes, InstallOutcome>;

// Size of the stack buffer read_entry fills per read call; each chunk is appended to the output
// before the next read.
constexpr std::size_t read_piece = 64 * 1024;

// Every failure of this file ends here, as a Failed outcome on the error side of the Result, so
// callers see one message string.
Extracted fail_with(std::string message) {
    return morvi::Unexpected<InstallOutcome>(Failed{std::move(message)});
}
// For input the archive libraries reject or cannot open.
Extracted damaged(std::string_view reason) {
    return fail_with(fmt::format("the download is damaged: {}", reason));
}
// For read errors while pulling the chosen entry's data.
Extracted unreadable(std::string_view reason) {
    return fail_with(fmt::format("could not unpack the download: {}", reason));
}
// Returned both when a declared entry size exceeds the limit and when the bytes read so far would
// exceed it.
Extracted too_big() { return fail_with("the download looks wrong (the program in it is too big)"); }

// Both separators count, so names stored with backslashes are split into folders too.
bool is_separator(char c) { return c == '/' || c == '\\'; }

// The name after the last folder of a path.
std::string_view last_component(std::string_view path) {
    // Searches from the end for the last separator; rend() - cut is the index just past it.
    // "bin/game" gives cut at '/', index 4, result "game"; a name without separators comes back
    // whole; a trailing separator gives "".
    const auto cut = std::find_if(path.rbegin(), path.rend(), is_separator);
    return path.substr(static_cast<std::size_t>(path.rend() - cut));
}

// A relative path that stays inside the archive's root: no NUL, no root or drive, and no ".."
// that climbs above where it started.
bool is_safe_relative(std::string_view path) {
    // An embedded NUL would let the name compare differently from what a file system would use.
    if (path.find('\0') != std::string_view::npos) return false;
    // Rejects absolute paths such as "/x" or "\x".
    if (!path.empty() && is_separator(path.front())) return false;
    // Rejects a drive prefix such as "C:".
    if (path.size() >= 2 && path[1] == ':') return false;
    // Counts folders entered so far; ".." leaves one and "." or empty parts between doubled
    // separators change nothing.
    int depth = 0;
    std::size_t start = 0;
    // The loop runs once past the last separator, so the final part is also checked; when no
    // separator is left, end equals size and start becomes size + 1, ending the loop. "a/../b"
    // goes 1, 0, 1 and passes; "a/../../b" reaches -1 and fails.
    while (start <= path.size()) {
        const auto end = std::find_if(path.begin() + static_cast<std::ptrdiff_t>(start), path.end(),
                                      is_separator) -
                         path.begin();
        const std::string_view part = path.substr(start, static_cast<std::size_t>(end) - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = static_cast<std::size_t>(end) + 1;
    }
    return true;
}

// Appends what `read` gives until it ends, keeping at most limit + 1 bytes; a negative count
// is a read failure.
template <class Read, class Why>
Extracted read_entry(std::size_t limit, Read read, Why why) {
    // read returns a byte count, 0 at the end of the entry and a negative value on error; why is
    // only called to build the error message.
    Bytes out;
    std::array<std::uint8_t, read_piece> piece{};
    for (;;) {
        const auto n = read(piece.data(), piece.size());
        if (n < 0) return unreadable(why());
        if (n == 0) return out;
        const auto count = static_cast<std::size_t>(n);
        // Checked before appending, so the output never grows beyond limit bytes; with limit 100
        // and 90 bytes held, a further 20-byte chunk fails at once.
        if (out.size() + count > limit) return too_big();
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
    }
}

// unique_ptr deleters so every early return releases the archive and the open entry.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Tells a Unix symbolic link from a file by the mode stored in the upper 16 bits of the external
// attributes; when the attributes cannot be read, the entry counts as not a link.
bool is_symbolic_link(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

Extracted from_zip(std::span<const std::uint8_t> package, std::string_view program_name,
                   std::size_t limit) {
    zip_error_t error;
    zip_error_init(&error);
    // The last-but-one argument 0 tells libzip not to free the buffer, so package must stay alive
    // until the archive is discarded at the end of this function.
    zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
    if (!source) {
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return damaged(reason);
    }
    const std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        // On a failed open the source still belongs to this code and is freed here; after a
        // successful open the archive owns it and ZipDiscard releases both.
        zip_source_free(source);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return damaged(reason);
    }
    zip_error_fini(&error);
    zip_t* const za = archive.get();
    // A negative count from libzip skips the loop and reports the program as missing.
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        // Every entry up to the program must open: a damaged, encrypted or unknown one means
        // the package is not what was published.
        const std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(za, index, 0));
        // Opened before the name is checked, so an entry that cannot be opened fails the whole
        // package even when it is not the program.
        if (!file) return damaged(zip_strerror(za));
        zip_stat_t stat;
        zip_stat_init(&stat);
        // Raw name bytes as stored in the archive; an entry whose name is not reported is treated
        // as damage.
        if (zip_stat_index(za, index, ZIP_FL_ENC_RAW, &stat) != 0 ||
            (stat.valid & ZIP_STAT_NAME) == 0) {
            return damaged(zip_strerror(za));
        }
        const std::string_view name = stat.name;
        const bool folder = !name.empty() && is_separator(name.back());
        // Folders, links and names that would leave the archive root are never candidates,
        // whatever their last component.
        if (folder || is_symbolic_link(za, index) || !is_safe_relative(name)) continue;
        // The program may sit in any folder; the first entry whose last component matches is the
        // one read.
        if (last_component(name) != program_name) continue;
        // A declared size over the limit fails before any data is read; read_entry still enforces
        // the limit on the bytes actually read.
        if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > limit) return too_big();
        zip_file_t* const f = file.get();
        return read_entry(
            limit, [f](std::uint8_t* into, std::size_t size) { return zip_fread(f, into, size); },
            [f] { return std::string(zip_file_strerror(f)); });
    }
    // Reached when no entry matched, including an archive with no entries.
    return fail_with(fmt::format("the download looks wrong ({} is missing in it)", program_name));
}

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// archive_error_string may give null; the fallback keeps the message non-empty.
std::string archive_reason(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "unknown error";
}

Extracted from_tar_gz(std::span<const std::uint8_t> package, std::string_view program_name,
                      std::size_t limit) {
    const std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    if (!reader) return damaged("the archive reader could not be set up");
    archive* const a = reader.get();
    // Only the gzip filter and the tar format are enabled, so other compressions or formats fail
    // to open.
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    if (archive_read_open_memory(a, package.data(), package.size()) != ARCHIVE_OK) {
        return damaged(archive_reason(a));
    }
    // Only a gzip stream is a package; a bare tar archive is not.
    if (archive_filter_code(a, 0) != ARCHIVE_FILTER_GZIP) {
        return damaged("it is not a gzip stream");
    }
    for (;;) {
        archive_entry* entry = nullptr;
        const int read = archive_read_next_header(a, &entry);
        if (read == ARCHIVE_EOF) break;
        // ARCHIVE_WARN and ARCHIVE_OK continue; anything lower (retry, failed, fatal) ends the
        // unpacking as damage.
        if (read < ARCHIVE_WARN) return damaged(archive_reason(a));
        const char* path = archive_entry_pathname(entry);
        // Falls back to the UTF-8 form when the native pathname cannot be given.
        if (!path) path = archive_entry_pathname_utf8(entry);
        if (!path) return damaged("an entry has no readable path");
        // Here an entry is chosen by its last component alone; the first match is read.
        if (last_component(path) != program_name) continue;
        // Only a known, non-negative declared size is compared, cast to unsigned after the sign
        // check.
        if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) >= 0 &&
            static_cast<std::uint64_t>(archive_entry_size(entry)) > limit) {
            return too_big();
        }
        // archive_read_data reads the current entry, the one whose header was just matched.
        return read_entry(
            limit,
            [a](std::uint8_t* into, std::size_t size) { return archive_read_data(a, into, size); },
            [a] { return archive_reason(a); });
    }
    return fail_with(fmt::format("the download looks wrong ({} is missing in it)", program_name));
}

}  // namespace

morvi::Result<Bytes, InstallOutcome> extract_program(std::string_view package_name,
                                                     std::span<const std::uint8_t> package,
                                                     std::string_view program_name,
                                                     std::size_t limit) {
    // The format is chosen by the package name only: a name ending exactly in ".zip" (case
    // matters) goes to libzip, every other name is read as a gzip tar.
    if (package_name.ends_with(".zip")) return from_zip(package, program_name, limit);
    return from_tar_gz(package, program_name, limit);
}

}  // namespace update
