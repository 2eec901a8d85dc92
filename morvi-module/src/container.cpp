// Reading module files: the archive, the manifest and its rules, the disk files.
#include "morvi/module/container.hpp"

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>

#include "detail/cp437.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/base/utf8.hpp"

// Builds metadata from the four texts only; the other fields keep their default values.
ModuleMeta ModuleMeta::create(std::string name, std::string author, std::string version,
                              std::string description) {
    ModuleMeta meta;
    meta.name = std::move(name);
    meta.author = std::move(author);
    meta.version = std::move(version);
    meta.description = std::move(description);
    return meta;
}

namespace container {
namespace {

using Bytes = std::vector<std::uint8_t>;
using morvi::fail;

// Deleters for the ZIP reader's handles: the archive is discarded rather than closed, so nothing
// is written back, and each member file is closed.
struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;
using FilePtr = std::unique_ptr<zip_file_t, FileClose>;

// The ZIP reader's description of the archive's last fault.
std::string archive_error(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

// Turns a ZIP error code into its message, releasing the temporary error object before returning.
std::string code_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

morvi::Result<ArchivePtr> open_archive(std::span<const std::uint8_t> bytes) {
    // An empty file is no archive, although the ZIP reader would take it for an empty one.
    if (bytes.empty()) return fail(code_text(ZIP_ER_NOZIP));
    zip_error_t error;
    zip_error_init(&error);
    // With 0 as the free flag the source does not take over the buffer and reads from the caller's
    // bytes, which must stay alive while the archive is open.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        std::string text = zip_error_strerror(&error);
        // When opening fails, the source still belongs to the caller and is freed here; on success
        // the archive owns it.
        zip_error_fini(&error);
        if (source != nullptr) zip_source_free(source);
        return fail(std::move(text));
    }
    zip_error_fini(&error);
    return ArchivePtr(archive);
}

// A member's name as the module file means it: UTF-8 when the stored bytes are valid UTF-8,
// else code page 437. (The ZIP reader's own guess takes control characters for code page 437
// too.) Absent when the reader cannot give the name.
std::optional<std::string> member_name(zip_t* archive, zip_uint64_t index) {
    // The bytes as stored in the archive, without the reader's own conversion. Bytes below 0x80
    // stay as they are, so 0x41 is A; in a name that is not valid UTF-8, each byte from 0x80 up
    // goes through the code-page table.
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr) return std::nullopt;
    const std::string_view stored(raw);
    if (utf8::is_valid(stored)) return std::string(stored);
    std::string name;
    for (const char c : stored) {
        const auto b = static_cast<unsigned char>(c);
        utf8::append(name, b < 0x80 ? char32_t{b} : char32_t{cp437::upper_half[b - 0x80]});
    }
    return name;
}

// The open archive with its member names, for lookups by name: the first member of a name.
struct Archive {
    ArchivePtr zip;
    std::unordered_map<std::string, zip_uint64_t> first_of_name;

    explicit Archive(ArchivePtr opened) : zip(std::move(opened)) {
        // A later member whose name was already seen is not entered, so lookups find the first
        // one; members whose names cannot be read are left out.
        const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const auto index = static_cast<zip_uint64_t>(i);
            if (auto name = member_name(zip.get(), index)) first_of_name.try_emplace(*name, index);
        }
    }
};

// Reads one member through the size limit; the messages name it as given.
morvi::Result<std::optional<Bytes>> read_member(zip_t* archive, std::optional<zip_uint64_t> found,
                                                const std::string& member) {
    // A missing member is no error: the result is an empty optional, and each caller decides
    // whether it needs the member.
    if (!found) return std::optional<Bytes>{};
    const zip_uint64_t index = *found;
    const FilePtr file(zip_fopen_index(archive, index, 0));
    if (!file) return fail(fmt::format("cannot read {}: {}", member, archive_error(archive)));
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The stated size refuses an oversized member early when the archive gives one; the read loop
    // below still enforces the limit, whatever the stat says.
    if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 &&
        stat.size > max_file_size) {
        return fail(fmt::format("{} is too large", member));
    }
    // One byte past the limit at most, so that an inflate bomb stops there.
    Bytes bytes;
    std::array<std::uint8_t, 65536> chunk;
    while (bytes.size() <= max_file_size) {
        // Keeps the total read at max_file_size + 1 bytes at most, which is just enough for the
        // test after the loop to see an overflow.
        const std::size_t want = std::min(chunk.size(), max_file_size + 1 - bytes.size());
        const zip_int64_t got = zip_fread(file.get(), chunk.data(), want);
        if (got < 0) {
            return fail(fmt::format("cannot read {}: {}", member, zip_file_strerror(file.get())));
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    if (bytes.size() > max_file_size) return fail(fmt::format("{} is too large", member));
    return std::optional<Bytes>(std::move(bytes));
}

morvi::Result<std::optional<Bytes>> read_named(const Archive& archive, const std::string& member) {
    const auto found = archive.first_of_name.find(member);
    return read_member(archive.zip.get(),
                       found == archive.first_of_name.end()
                           ? std::nullopt
                           : std::optional<zip_uint64_t>(found->second),
                       member);
}

std::size_t characters(std::string_view text) {
    // Counts the bytes that are not UTF-8 continuation bytes, which is the code point count of
    // valid text: "é" stored as C3 A9 counts as one.
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

// Characters that a message shows by number: controls, separators other than the space,
// invisible format marks, private use and noncharacters.
bool is_non_printing(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c <= 0xa0)) return true;
    if (c == 0xad || c == 0x061c || c == 0x180e || c == 0x1680 || c == 0xfeff) return true;
    if ((c >= 0x0600 && c <= 0x0605) || c == 0x06dd || c == 0x070f) return true;
    if ((c >= 0x2000 && c <= 0x200f) || (c >= 0x2028 && c <= 0x202f)) return true;
    if ((c >= 0x205f && c <= 0x2064) || (c >= 0x2066 && c <= 0x206f) || c == 0x3000) return true;
    if ((c >= 0xe000 && c <= 0xf8ff) || (c >= 0xfdd0 && c <= 0xfdef)) return true;
    if (c >= 0xfff9 && c <= 0xfffb) return true;
    // Masking off the low bit: 0x1FFFE and 0x1FFFF both give 0xFFFE.
    if ((c & 0xfffe) == 0xfffe) return true;  // U+xFFFE and U+xFFFF of every plane
    if (c >= 0xe0000 && c <= 0xe0fff) return true;
    // Everything from U+F0000 up counts as non-printing.
    return c >= 0xf0000;
}

// A member name in messages: between double quotes, with escapes for quotes, backslashes and
// characters that would not show.
std::string quote_text(std::string_view text) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < text.size();) {
        // An ill-formed sequence is shown as U+FFFD, which prints as itself; pos then moves on by
        // the decoded length.
        const auto d = utf8::decode(text, pos);
        const char32_t c = d.valid ? d.code_point : utf8::replacement;
        switch (c) {
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\0':
                out += "\\0";
                break;
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            default:
                if (is_non_printing(c)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                } else {
                    utf8::append(out, c);
                }
        }
        pos += d.length;
    }
    out += '"';
    return out;
}

// Text from bytes, each ill-formed sequence replaced by U+FFFD.
std::string lossy_text(const Bytes& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string out;
    // Valid sequences are copied unchanged; the reserve is the input size, which is exceeded when
    // a single bad byte becomes three.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto d = utf8::decode(text, pos);
        if (d.valid) {
            out.append(text.substr(pos, d.length));
        } else {
            utf8::append(out, utf8::replacement);
        }
        pos += d.length;
    }
    return out;
}

// The JSON reader's description without its internal error code.
std::string json_fault(const nlohmann::json::exception& e) {
    const std::string_view text = e.what();
    const auto tag_end = text.find("] ");
    // Strips the reader's "[json.exception.…] " tag, so "[json.exception.parse_error.101] parse
    // error …" leaves "parse error …"; a text without the tag is kept whole.
    return std::string(text.starts_with("[json.exception.") && tag_end != std::string_view::npos
                           ? text.substr(tag_end + 2)
                           : text);
}

constexpr std::string_view files_prefix = "files/";

morvi::Result<std::vector<DiskFile>> read_disk_files(const Archive& archive) {
    // Every member must open, whatever its name; the disk files are noted on the way.
    zip_t* zip = archive.zip.get();
    // Names are gathered first and read afterwards through read_named, so a member that does not
    // open fails the whole module even when it lies outside files/.
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        // The handle lives only for this iteration; opening it is the check that the member can be
        // read.
        const FilePtr file(zip_fopen_index(zip, index, 0));
        auto name = file ? member_name(zip, index) : std::nullopt;
        if (!name) return fail(fmt::format("cannot read the module: {}", archive_error(zip)));
        if (name->starts_with(files_prefix)) names.push_back(std::move(*name));
    }

    std::vector<DiskFile> files;
    std::size_t total = 0;
    for (const auto& member : names) {
        auto name = decode_entry_name(member);
        // Fails for files/ with nothing after it, or for a % not followed by a valid escape.
        if (!name) return fail(fmt::format("bad disk file entry name {}", quote_text(member)));
        if (name->size() > max_disk_file_name) {
            return fail(fmt::format("disk file name too long: {}", quote_text(member)));
        }
        auto data = read_named(archive, member);
        if (!data) return fail(data.error());
        Bytes bytes = std::move(*data).value_or(Bytes{});
        if (bytes.size() > max_disk_file_size) {
            return fail(fmt::format("disk file {} is too large", quote_text(member)));
        }
        // The running total is checked after every file, so the module fails as soon as the sum
        // passes max_disk_data.
        total += bytes.size();
        if (total > max_disk_data) return fail("the disk files of the module are too large");
        files.push_back({std::move(*name), std::move(bytes)});
    }
    // The count is checked only after every file has been read.
    if (files.size() > max_disk_files) {
        return fail(
            fmt::format("too many disk files ({}, at most {})", files.size(), max_disk_files));
    }
    std::ranges::sort(files, disk_name_less);
    // After the byte-wise sort, equal decoded names sit side by side: "files/A" and "files/%41"
    // both decode to A and fail here.
    const auto twin = std::ranges::adjacent_find(files, {}, &DiskFile::name);
    if (twin != files.end()) return fail("two disk files have the same name");
    return files;
}

}  // namespace

std::string quoted_name(std::string_view text) { return quote_text(text); }

// Scans the members in order and takes the first whose name matches; a member whose name cannot be
// read never matches.
morvi::Result<std::optional<Bytes>> read_entry(zip* archive, std::string_view name) {
    std::optional<zip_uint64_t> found;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && !found; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        if (member_name(archive, index) == name) found = index;
    }
    return read_member(archive, found, std::string(name));
}

morvi::Result<std::string> json_string(const nlohmann::json& manifest, std::string_view key,
                                       bool required) {
    const auto found = manifest.find(std::string(key));
    // A string value is returned even when it is empty.
    if (found != manifest.end() && found->is_string()) return found->get<std::string>();
    // An optional key that is absent or null gives an empty string; a value of another type, such
    // as a number, fails even when the key is optional.
    if (!required && (found == manifest.end() || found->is_null())) return std::string();
    return fail(fmt::format("module.json: \"{}\" is missing or not a string", key));
}

std::optional<Bytes> decode_entry_name(std::string_view member_name) {
    // The name must start with files/ and have at least one byte after it.
    if (member_name.size() <= files_prefix.size() || !member_name.starts_with(files_prefix)) {
        return std::nullopt;
    }
    const std::string_view rest = member_name.substr(files_prefix.size());
    Bytes name;
    for (std::size_t i = 0; i < rest.size();) {
        if (rest[i] != '%') {
            name.push_back(static_cast<std::uint8_t>(rest[i]));
            ++i;
            continue;
        }
        // An escape needs the % and two more characters, so "%4" at the end fails.
        if (rest.size() - i < 3) return std::nullopt;
        const int high = ascii::hex_value(rest[i + 1]);
        const int low = ascii::hex_value(rest[i + 2]);
        // The low character must be a hex digit and the high one a hex digit or +: "%41" gives
        // 0x41, and "%G1" fails.
        if (low < 0 || (high < 0 && rest[i + 1] != '+')) return std::nullopt;
        // "%+5" is read as the number +5.
        name.push_back(static_cast<std::uint8_t>(high < 0 ? low : high * 16 + low));
        i += 3;
    }
    return name;
}

std::string encode_entry_name(std::span<const std::uint8_t> disk_name) {
    std::string member(files_prefix);
    for (const std::uint8_t b : disk_name) {
        if (b < 0x21 || b > 0x7e || b == '%' || b == '/' || b == ':' || b == '\\') {
            member += fmt::format("%{:02X}", b);
        } else {
            member += static_cast<char>(b);
        }
    }
    return member;
}

morvi::Result<void> check_meta(const ModuleMeta& meta) {
    if (meta.format != 1 && meta.format != 2) {
        return fail(fmt::format("unsupported module format {}", meta.format));
    }
    if (meta.engine) {
        const auto& e = *meta.engine;
        const bool letters_digits = std::ranges::all_of(
            e, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
        // An engine, when present, is 1 to 16 of a–z and 0–9: "t" passes, while "T" and "ybx-2"
        // fail.
        if (e.empty() || e.size() > 16 || !letters_digits) {
            return fail("module engine must be 1 to 16 lowercase letters or digits");
        }
    }
    // A name of only white space counts as missing.
    if (utf8::trim_white_space(meta.name).empty()) return fail("the module needs a name");
    struct Limit {
        std::string_view key;
        const std::string* text;
        std::size_t most;
    };
    const Limit limits[] = {
        {"name", &meta.name, 24},
        {"author", &meta.author, 24},
        {"version", &meta.version, 12},
        {"description", &meta.description, 200},
        {"url", meta.url ? &*meta.url : nullptr, 200},
    };
    for (const auto& limit : limits) {
        // An absent url is skipped; the other entries always point at text, which may be empty.
        if (limit.text == nullptr) continue;
        // Limits count code points, not bytes: a name of 24 "é" (48 bytes) still fits.
        const std::size_t length = characters(*limit.text);
        if (length > limit.most) {
            return fail(fmt::format("module {} is too long ({} characters, at most {})", limit.key,
                                    length, limit.most));
        }
    }
    return {};
}

morvi::Result<Module> read_module(std::span<const std::uint8_t> bytes) {
    // The size is checked before the archive is opened, so an oversized file is never parsed.
    if (bytes.size() > max_file_size) return fail("module file is larger than 1 MB");
    auto opened = open_archive(bytes);
    if (!opened) return fail(fmt::format("not a ROM module (bad ZIP): {}", opened.error()));
    const Archive archive(std::move(*opened));

    auto manifest_bytes = read_named(archive, "module.json");
    if (!manifest_bytes) return fail(manifest_bytes.error());
    // A manifest that cannot be read reports the read error; an absent one says that the file is
    // not a ROM module.
    if (!*manifest_bytes) return fail("not a ROM module (module.json is missing)");
    const Bytes& text = **manifest_bytes;
    // The JSON reader would pass over a byte-order mark; the manifest is plain UTF-8 JSON.
    if (text.size() >= 3 && text[0] == 0xef && text[1] == 0xbb && text[2] == 0xbf) {
        return fail("module.json is not valid JSON: a byte-order mark stands before the value");
    }
    nlohmann::json manifest;
    try {
        manifest = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        return fail(fmt::format("module.json is not valid JSON: {}", json_fault(e)));
    }
    if (!manifest.is_object()) return fail("module.json must be an object");

    const auto format = manifest.find("format");
    // A negative or fractional format, or one given as a string, counts as missing.
    if (format == manifest.end() || !format->is_number_unsigned()) {
        return fail("module.json: \"format\" is missing");
    }
    Module module;
    ModuleMeta& meta = module.meta;
    meta.format = format->get<std::uint64_t>();
    if (meta.format != 1 && meta.format != 2) {
        return fail(fmt::format("unsupported module format {}", meta.format));
    }

    const struct {
        std::string_view key;
        std::string* text;
        bool required;
    } texts[] = {
        {"name", &meta.name, true},
        {"author", &meta.author, false},
        {"version", &meta.version, false},
        {"description", &meta.description, false},
    };
    for (const auto& t : texts) {
        // Only name is required; a missing author, version or description is left empty.
        auto value = json_string(manifest, t.key, t.required);
        if (!value) return fail(value.error());
        *t.text = std::move(*value);
    }
    // A url or engine that is no string, or an empty one, counts as absent.
    const auto optional_text = [&](const char* key) -> std::optional<std::string> {
        const auto found = manifest.find(key);
        if (found == manifest.end() || !found->is_string()) return std::nullopt;
        auto value = found->get<std::string>();
        if (value.empty()) return std::nullopt;
        return value;
    };
    meta.url = optional_text("url");
    // base is required; apply_module compares it with the SHA-256 of the player's ingame.bin.
    auto base = json_string(manifest, "base", true);
    if (!base) return fail(base.error());
    meta.base = std::move(*base);
    meta.engine = optional_text("engine");

    // Runs after every field is set, so the length and engine rules cover the parsed values.
    if (auto ok = check_meta(meta); !ok) return fail(ok.error());

    auto ingame = read_named(archive, "ingame.bps");
    if (!ingame) return fail(ingame.error());
    auto title = read_named(archive, "f_2.bps");
    if (!title) return fail(title.error());
    // Either patch may be missing, but not both; for a missing one, apply_module uses a copy of
    // the original data.
    if (!*ingame && !*title) return fail("the module contains no patch");
    module.ingame_bps = std::move(*ingame);
    module.f2_bps = std::move(*title);

    auto readme = read_named(archive, "readme.txt");
    if (!readme) return fail(readme.error());
    // The readme is optional; its bytes become text with ill-formed sequences replaced.
    if (*readme) module.readme = lossy_text(**readme);

    // Disk files are read only for format 2; the files/ members of a format-1 module are ignored.
    if (meta.format == 2) {
        auto files = read_disk_files(archive);
        if (!files) return fail(files.error());
        module.disk_files = std::move(*files);
    }
    return module;
}

}  // namespace container

// Byte-wise order, with a shorter name before any longer one it begins: "AB" before "ABC", and "B"
// (0x42) before "a" (0x61).
bool disk_name_less(const DiskFile& a, const DiskFile& b) {
    // A plain loop: the library's memcmp path trips a false bounds warning of the optimiser.
    const std::size_t common = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a.name[i] != b.name[i]) return a.name[i] < b.name[i];
    }
    return a.name.size() < b.name.size();
}
