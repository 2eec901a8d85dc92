// The game-data record and its process-wide store.
#include "morvi/core/data.hpp"

#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/datadir.hpp"

namespace {

// One record of the store with the verified image it was made from.
struct Record {
    GameData data;
    // The image whose code carried-over routines run; empty: data.ingame.
    std::vector<std::uint8_t> verified_ingame;
};

// The store. Records are never freed, so every reference handed out stays valid; the list
// that owns them is itself never destroyed, so it outlives threads still reading at exit.
struct Store {
    std::shared_mutex lock;
    const Record* current = nullptr;
    std::vector<std::unique_ptr<Record>> owned;
    std::atomic<std::uint64_t> generation{0};
    // Whether `current` is set, for readers that may not wait for the lock.
    std::atomic<bool> holds{false};
};

Store& store() {
    static Store* s = new Store;
    return *s;
}

// Must be called with the write lock held; the generation rises under it, so that a reader
// holding the lock sees a record together with its generation.
const Record* put_locked(Store& s, GameData record, std::vector<std::uint8_t> verified_ingame) {
    s.owned.push_back(
        std::make_unique<Record>(Record{std::move(record), std::move(verified_ingame)}));
    s.current = s.owned.back().get();
    s.holds.store(true);
    s.generation.fetch_add(1);
    return s.current;
}

// The list in the debug form of the message: ["a", "b"], backslashes doubled.
std::string debug_list(const std::vector<std::filesystem::path>& paths) {
    std::string out = "[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i) out += ", ";
        out += '"';
        for (char c : paths[i].string()) {
            if (c == '\\' || c == '"') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "]";
}

std::optional<GameData> load_first_candidate(const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) {
        if (auto loaded = GameData::load(folder)) return std::move(*loaded);
    }
    return std::nullopt;
}

const Record& current_record() {
    auto& s = store();
    {
        std::shared_lock read(s.lock);
        if (s.current) return *s.current;
    }
    std::unique_lock write(s.lock);
    if (s.current) return *s.current;
    const auto folders = data::candidate_folders(std::nullopt);
    auto loaded = load_first_candidate(folders);
    if (!loaded) {
        write.unlock();
        morvi::internal_error(fmt::format(
            "the original game data is not loaded: no usable data folder in {}. Run the game "
            "once and give it your .g64 or .d64, or: ./tools/data/setup.sh <your .g64>",
            debug_list(folders)));
    }
    return *put_locked(s, std::move(*loaded), {});
}

}  // namespace

morvi::Result<GameData> GameData::from_files(const std::vector<NamedFile>& files) {
    GameData out;
    std::vector<std::uint8_t>* fields[] = {&out.ingame,     &out.collision_table, &out.colortable,
                                           &out.stage1_map, &out.stage_palettes,  &out.title_koala};
    for (std::size_t i = 0; i < data::data_files.size(); ++i) {
        const auto& file = data::data_files[i];
        const NamedFile* found = nullptr;
        for (const auto& pair : files) {
            if (pair.first == file.name) {
                found = &pair;
                break;
            }
        }
        if (!found) return morvi::fail(fmt::format("missing {}", file.name));
        if (found->second.size() != file.size) {
            return morvi::fail(fmt::format("{} has {} bytes, expected {}", file.name,
                                           found->second.size(), file.size));
        }
        *fields[i] = found->second;
    }
    return out;
}

morvi::Result<GameData> GameData::load(const std::filesystem::path& folder) {
    // Each file is read only when it has its expected size, so a huge stray file costs
    // nothing; its size still reaches the record's size check, in the record's order, after
    // every file has been opened.
    std::vector<NamedFile> files;
    std::optional<std::string> size_error;
    for (const auto& file : data::data_files) {
        const auto path = folder / file.name;
        auto read = morvi::read_file_limited(path, file.size);
        if (!read) {
            return morvi::fail(fmt::format("cannot read {}: {}", path.string(), read.error()));
        }
        if (read->size != file.size && !size_error) {
            size_error =
                fmt::format("{} has {} bytes, expected {}", file.name, read->size, file.size);
        }
        files.emplace_back(std::string(file.name), std::move(read->bytes));
    }
    if (size_error) return morvi::fail(fmt::format("{} (in {})", *size_error, folder.string()));
    auto record = from_files(files);
    if (!record) return morvi::fail(fmt::format("{} (in {})", record.error(), folder.string()));
    return record;
}

namespace data {

const GameData& game_data() { return current_record().data; }

void install_game_data(GameData record, std::vector<std::uint8_t> verified_ingame) {
    auto& s = store();
    std::unique_lock write(s.lock);
    put_locked(s, std::move(record), std::move(verified_ingame));
}

VerifiedIngame verified_ingame() {
    auto& s = store();
    for (;;) {
        {
            // The record and its generation under one lock.
            std::shared_lock read(s.lock);
            if (const Record* record = s.current) {
                const auto& bytes =
                    record->verified_ingame.empty() ? record->data.ingame : record->verified_ingame;
                return {whole_image(bytes), s.generation.load()};
            }
        }
        (void)current_record();
    }
}

bool is_available() {
    auto& s = store();
    {
        std::shared_lock read(s.lock);
        if (s.current) return true;
    }
    return load_first_candidate(candidate_folders(std::nullopt)).has_value();
}

std::uint64_t generation() { return store().generation.load(); }

bool holds_game_data() { return store().holds.load(); }

void clear_game_data() {
    auto& s = store();
    std::unique_lock write(s.lock);
    s.current = nullptr;
    s.holds.store(false);
    s.generation.fetch_add(1);
}

}  // namespace data
