// Installing a module: a file the player hands over or a module from a network peer becomes a
// module file of the modules folder, written by this program after the module was applied to
// the player's data once. A failed installation leaves the folder as it was.
#include <fmt/format.h>

#include <system_error>

#include "morvi/app/errors.hpp"
#include "morvi/app/module_make.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/engine_c/decrunch.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/module/apply.hpp"

namespace modules {
namespace {

// The derived data files of a module can be built: what loading it will do again.
morvi::Result<void> check_derivable(const AppliedModule& applied) {
    // Both copies go to derive::derive_files with no third input, the same derivation a later load
    // repeats; a failure stops the installation before anything is stored.
    const std::vector<std::uint8_t> image = applied.image;
    const std::vector<std::uint8_t> title = applied.title;
    if (auto derived = derive::derive_files(image, title, std::nullopt); !derived) {
        return morvi::fail(
            fmt::format("the game data of this module is not usable: {}", derived.error()));
    }
    return {};
}

// Builds the entry that callers show: code_changes counts what module::code_changes finds in the
// applied result, file_count the module's disk files, and engine repeats the engine of the meta.
ModuleEntry entry_of(const Module& module, const AppliedModule& applied,
                     const std::filesystem::path& path) {
    ModuleEntry entry;
    entry.code_changes = module::code_changes(applied).size();
    entry.id = applied.id;
    entry.meta = module.meta;
    entry.path = path;
    entry.engine = module.meta.engine;
    entry.file_count = module.disk_files.size();
    return entry;
}

morvi::Result<ModuleEntry> store(const std::filesystem::path& folder, const Module& module,
                                 const AppliedModule& applied, bool keep_existing) {
    // The file name comes from the applied id alone, so installing the same module again targets
    // the same file.
    const auto path = folder / (applied.id + ".mrom");
    std::error_code error;
    // symlink_status makes a link count as present even when it points nowhere; the write is
    // skipped only when keep_existing is set and something is there, and the entry is returned
    // either way.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, error));
    if (!(keep_existing && exists)) {
        // What lands on disk is the parsed module written out again by container::write_module,
        // not the bytes that were handed over.
        if (auto written = fileio::write_atomic(path, container::write_module(module)); !written) {
            return morvi::fail(store_error_text(path, written.error()));
        }
    }
    return entry_of(module, applied, path);
}

}  // namespace

morvi::Result<std::vector<std::uint8_t>> read_input_file(const std::filesystem::path& path) {
    std::error_code error;
    // The status comes first, so a missing path or a folder is reported with a system message
    // before any read is tried.
    const auto status = std::filesystem::status(path, error);
    if (error)
        return morvi::fail(fmt::format("cannot read {}: {}", path.string(), error.message()));
    // A folder has no size to ask for and cannot be read as a file.
    if (std::filesystem::is_directory(status)) {
        return morvi::fail(fmt::format("cannot read {}: {}", path.string(),
                                       std::make_error_code(std::errc::is_a_directory).message()));
    }
    const auto read = morvi::read_file_limited(path, max_input_file);
    if (!read) return morvi::fail(fmt::format("cannot read {}: {}", path.string(), read.error()));
    // read_file_limited stops at max_input_file; when fits() is false the file was larger, and it
    // is refused whole rather than used cut short.
    if (!read->fits()) {
        return morvi::fail(
            fmt::format("{} is too large to be a ROM module or a game image", path.string()));
    }
    return read->bytes;
}

bool is_module_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // A file is a module by its extension, compared without case, or else by starting with the
    // bytes P and K: my.MROM matches by name, a renamed file by its first two bytes, and .mrom has
    // its only dot at the start and so no extension.
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && name != "..") {
        if (ascii::lower(std::string_view(name).substr(dot + 1)) == "mrom") return true;
    }
    return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K';
}

std::string store_error_text(const std::filesystem::path& path, std::string_view error) {
    return fmt::format("cannot store the module in {}: {}", path.string(), error);
}

std::string default_module_name(const std::filesystem::path& path) {
    std::string stem = path.filename().string();
    const auto dot = stem.rfind('.');
    // Only the last extension goes: my_cool-hack v2.d64 keeps my_cool-hack v2.
    if (dot != std::string::npos && dot != 0 && stem != "..") stem.resize(dot);
    std::string mapped;
    for (std::size_t i = 0; i < stem.size();) {
        const auto decoded = utf8::decode(stem, i);
        if (!decoded.valid) {
            mapped.clear();  // a name that is not UTF-8 gives no stem
            break;
        }
        const char32_t c = decoded.code_point;
        // Each code point, however many bytes it takes, becomes one character: a to z are raised,
        // A to Z and digits kept, anything else turns into a space, so my_cool-hack v2 maps to MY
        // COOL HACK V2.
        if (c >= U'a' && c <= U'z') {
            mapped += static_cast<char>(c - U'a' + U'A');
        } else if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) {
            mapped += static_cast<char>(c);
        } else {
            mapped += ' ';
        }
        i += decoded.length;
    }
    std::string joined;
    // Empty pieces drop out, so runs of spaces collapse to one and none lead.
    for (const auto piece : text::split(mapped, ' ')) {
        if (piece.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += piece;
    }
    // The cut to 24 characters comes before the trim, since it can end on a space between words;
    // an empty result falls back to MY MODULE.
    std::string name(text::trim_white_space(text::take_chars(joined, 24)));
    return name.empty() ? "MY MODULE" : name;
}

morvi::Result<ModuleEntry> install_file(const std::filesystem::path& folder,
                                        const std::filesystem::path& path,
                                        const std::filesystem::path& data_folder) {
    auto bytes = read_input_file(path);
    if (!bytes) return morvi::fail(bytes.error());
    const bool module_file = is_module_file(path, *bytes);
    // The edition preview's disk is kept as it is and needs none of the player's game data;
    // any other disk goes on to be tried as a hack.
    if (!module_file && engine_c::decrunch::load_slv_program(*bytes))
        return add_slv_preview(folder, path);
    // Read only after the preview test; the first part goes on as the in-game program and the
    // second as the title program.
    auto originals = datadir::read_originals(data_folder);
    if (!originals) return morvi::fail(originals.error());
    if (!module_file) {
        // A hack: made into a module on the spot, named after its file.
        const auto meta = ModuleMeta::create(default_module_name(path), "UNKNOWN", "", "");
        // make_from_file reads the file again from its path, with no title file.
        auto made = make_from_file(originals->first, originals->second, path, std::nullopt, meta);
        if (!made) return morvi::fail(made.error());
        if (auto usable = check_derivable(made->applied); !usable) {
            return morvi::fail(usable.error());
        }
        // A file the player hands over always replaces a module file of the same id.
        return store(folder, made->module, made->applied, false);
    }
    auto module = container::read_module(*bytes);
    if (!module) {
        return morvi::fail(fmt::format("this is not a valid ROM module: {}", module.error()));
    }
    auto applied = apply::apply_module(*module, originals->first, originals->second);
    if (!applied) return morvi::fail(applied.error());
    if (auto usable = check_derivable(*applied); !usable) return morvi::fail(usable.error());
    return store(folder, *module, *applied, false);
}

morvi::Result<ModuleEntry> install_received(const std::filesystem::path& folder,
                                            std::span<const std::uint8_t> bytes,
                                            const std::filesystem::path& data_folder) {
    // The size is checked before the data folder is read, so an oversized transfer is refused
    // without touching the player's files.
    if (bytes.size() > container::max_file_size) return morvi::fail("the module is too large");
    auto originals = datadir::read_originals(data_folder);
    if (!originals) return morvi::fail(originals.error());
    auto module = container::read_module(bytes);
    if (!module) {
        return morvi::fail(fmt::format("this is not a valid ROM module: {}", module.error()));
    }
    auto applied = apply::apply_module(*module, originals->first, originals->second);
    if (!applied) return morvi::fail(applied.error());
    if (auto usable = check_derivable(*applied); !usable) return morvi::fail(usable.error());
    // A received module whose id is already installed leaves the stored file alone; the entry
    // still comes back.
    return store(folder, *module, *applied, true);
}

std::optional<std::string> add_from_command_line(const std::optional<std::filesystem::path>& folder,
                                                 const std::filesystem::path& data_folder,
                                                 std::optional<std::string>& notice,
                                                 const std::filesystem::path& path,
                                                 Settings& settings, bool remember) {
    // Without a modules folder the attempt fails with no_folder_text; any failure is printed, sets
    // notice and gives no id.
    auto installed = folder ? install_file(*folder, path, data_folder)
                            : morvi::Result<ModuleEntry>(morvi::fail(std::string(no_folder_text)));
    if (!installed) {
        main::print_error_line(fmt::format("could not add {}: {}", path.string(),
                                           text::terminal_text(installed.error())));
        notice = std::string(not_loaded_notice);
        return std::nullopt;
    }
    main::print_info_line(fmt::format("ROM module added: {} ({})",
                                      text::terminal_text(installed->meta.name), installed->id));
    // With remember set the id becomes the chosen module; settings are written only when a
    // settings path exists, and a failed save is ignored, so the module stays added either way.
    if (remember) {
        settings.module = installed->id;
        if (const auto settings_file = settings::settings_path()) {
            (void)settings.save(*settings_file);
        }
    }
    return installed->id;
}

}  // namespace modules
