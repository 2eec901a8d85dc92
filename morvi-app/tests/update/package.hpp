// Release packages made in memory for the updater's tests: ZIP archives through the ZIP
// writer, gzip-compressed tar archives in the GNU and pax forms, and raw gzip streams for
// hand-made tar headers.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace update_test {

using Bytes = std::vector<std::uint8_t>;

// Link entries carry their target in Entry::data. Folder entries ignore data.
enum class Kind : std::uint8_t { File, Folder, Link };

struct Entry {
    std::string name;
    std::string data;
    Kind kind = Kind::File;
};

// The archive is written into a memory source and read back after zip_close. On an open failure
// the expectation fails and the result is empty.
inline Bytes zip_package(const std::vector<Entry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close releases the source it was opened from; this extra reference keeps the written
    // bytes readable until zip_source_free below.
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    EXPECT_NE(za, nullptr);
    if (!za) return {};
    for (const Entry& e : entries) {
        zip_int64_t index = -1;
        if (e.kind == Kind::Folder) {
            index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The source reads from e.data without taking ownership, so entries must stay alive
            // until zip_close writes the archive.
            zip_source_t* data = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
            index = zip_file_add(za, e.name.c_str(), data, ZIP_FL_ENC_RAW);
        }
        EXPECT_GE(index, 0) << e.name << ": " << zip_strerror(za);
        if (e.kind == Kind::Link) {
            // Unix mode bits go in the high 16 bits of the external attributes; S_IFLNK there
            // marks the entry as a symbolic link.
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        }
    }
    EXPECT_EQ(zip_close(za), 0);
    zip_stat_t stat;
    EXPECT_EQ(zip_source_stat(out, &stat), 0);
    Bytes bytes(static_cast<std::size_t>(stat.size));
    EXPECT_EQ(zip_source_open(out), 0);
    EXPECT_EQ(zip_source_read(out, bytes.data(), bytes.size()),
              static_cast<zip_int64_t>(bytes.size()));
    zip_source_close(out);
    zip_source_free(out);
    zip_error_fini(&error);
    return bytes;
}

// The offset of the first central directory header of a ZIP archive.
inline std::size_t central_header(const Bytes& zip) {
    // Checks each offset that still has four bytes after it. When there is no match it reports a
    // failure and returns 0.
    for (std::size_t i = 0; i + 4 <= zip.size(); ++i) {
        if (zip[i] == 0x50 && zip[i + 1] == 0x4b && zip[i + 2] == 0x01 && zip[i + 3] == 0x02) {
            return i;
        }
    }
    ADD_FAILURE() << "no central directory";
    return 0;
}

// Writes value little-endian at at..at+3, e.g. 0x01020304 becomes 04 03 02 01. The caller must
// keep at + 4 within the buffer.
inline void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

enum class TarForm : std::uint8_t { Gnu, Pax };

inline Bytes gzip_write(const std::function<void(archive*)>& fill, int format) {
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format(a, format);
    // The whole compressed archive must fit in this 4 MiB buffer. used reports its length, and the
    // buffer is trimmed to it.
    Bytes buffer(4 * 1024 * 1024);
    std::size_t used = 0;
    EXPECT_EQ(archive_write_open_memory(a, buffer.data(), buffer.size(), &used), ARCHIVE_OK);
    fill(a);
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
    archive_write_free(a);
    buffer.resize(used);
    return buffer;
}

// Every entry gets mode 0755. Data is written only for non-empty regular files, because a link or
// folder has a zero size.
inline Bytes tar_gz_package(const std::vector<Entry>& entries, TarForm form = TarForm::Gnu) {
    const int format =
        form == TarForm::Gnu ? ARCHIVE_FORMAT_TAR_GNUTAR : ARCHIVE_FORMAT_TAR_PAX_RESTRICTED;
    return gzip_write(
        [&](archive* a) {
            for (const Entry& e : entries) {
                archive_entry* entry = archive_entry_new();
                archive_entry_set_pathname(entry, e.name.c_str());
                archive_entry_set_perm(entry, 0755);
                if (e.kind == Kind::Folder) {
                    archive_entry_set_filetype(entry, AE_IFDIR);
                } else if (e.kind == Kind::Link) {
                    archive_entry_set_filetype(entry, AE_IFLNK);
                    archive_entry_set_symlink(entry, e.data.c_str());
                } else {
                    archive_entry_set_filetype(entry, AE_IFREG);
                    archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
                }
                EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
                if (e.kind == Kind::File && !e.data.empty()) {
                    EXPECT_EQ(archive_write_data(a, e.data.data(), e.data.size()),
                              static_cast<la_ssize_t>(e.data.size()));
                }
                archive_entry_free(entry);
            }
        },
        format);
}

// One ustar header block for a regular file that claims `size` bytes, with no data after it:
// the recorded size alone decides.
inline Bytes tar_header_claiming(const std::string& name, std::uint64_t size) {
    Bytes block(512, 0);
    const auto put = [&](std::size_t at, const std::string& text) {
        std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const auto octal = [](std::uint64_t value, int digits) {
        std::string text(static_cast<std::size_t>(digits), '0');
        // Digits are filled from the right, leaving zeros on the left: 0755 in 7 digits gives
        // "0000755".
        for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 3) {
            text[static_cast<std::size_t>(i)] = static_cast<char>('0' + (value & 7));
        }
        return text;
    };
    put(0, name);
    put(100, octal(0755, 7));
    put(108, octal(0, 7));
    put(116, octal(0, 7));
    put(124, octal(size, 11));
    put(136, octal(0, 11));
    // The checksum is summed with its own field read as eight spaces, so the spaces go in before
    // the sum.
    put(148, std::string(8, ' '));
    block[156] = '0';
    // The field is "ustar", a NUL, then "00". The length of 8 keeps the embedded NUL, which would
    // otherwise end the string.
    put(257, std::string("ustar\0"
                         "00",
                         8));
    unsigned sum = 0;
    for (const std::uint8_t b : block) sum += b;
    // Six octal digits, then a NUL and a space, fill the eight-byte checksum field.
    put(148, octal(sum, 6));
    block[154] = 0;
    block[155] = ' ';
    return block;
}

// Bytes in a gzip stream of their own, as they are.
inline Bytes gzip_raw(const Bytes& bytes) {
    // The raw format writes only the one entry's data, so the gzip stream holds exactly these
    // bytes, with no tar header.
    return gzip_write(
        [&](archive* a) {
            archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, "raw");
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
            EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
            EXPECT_EQ(archive_write_data(a, bytes.data(), bytes.size()),
                      static_cast<la_ssize_t>(bytes.size()));
            archive_entry_free(entry);
        },
        ARCHIVE_FORMAT_RAW);
}

}  // namespace update_test
