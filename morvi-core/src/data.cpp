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
#include "morvi/core/generation_cache.hpp"

namespace {

// A value that a GenerationCache made from a record.
struct KeptValue {
    std::uint64_t key = 0;
    std::shared_ptr<const void> value;
    const KeptValue* next = nullptr;
};

// One record of the store with the verified image it was made from and what the caches made
// from it. The store and every thread and handle that holds the record share it; the last one
// frees it.
struct Record : GameData {
    Record(GameData game, std::vector<std::uint8_t> verified)
        : GameData(std::move(game)), verified_ingame(std::move(verified)) {}
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record() {
        for (const KeptValue* v = values.load(); v != nullptr;) delete std::exchange(v, v->next);
    }

    // The image whose code carried-over routines run; empty: ingame.
    std::vector<std::uint8_t> verified_ingame;
    // Kept values, newest first; a value is added in front and never removed, so readers walk
    // the list without a lock.
    mutable std::atomic<const KeptValue*> values{nullptr};

    data::GameImageBytes verified() const {
        return data::whole_image(verified_ingame.empty() ? ingame : verified_ingame);
    }
};

// The store. It holds only the running record; the store itself is never destroyed, so it
// outlives threads still reading at exit.
struct Store {
    std::shared_mutex lock;
    std::shared_ptr<const Record> current;
    std::atomic<std::uint64_t> generation{0};
    // Whether `current` is set, for readers that may not wait for the lock.
    std::atomic<bool> holds{false};
};

Store& store() {
    static Store* s = new Store;
    return *s;
}

// The record that this thread read last, with the generation it was the store's at. Holding
// it here is what keeps every reference the thread was given valid until its next read.
struct ThreadRecord {
    std::shared_ptr<const Record> record;
    std::uint64_t generation = 0;
};
thread_local ThreadRecord thread_record;

// Must be called with the write lock held; the generation rises under it, so that a reader
// holding the lock sees a record together with its generation.
void put_locked(Store& s, GameData record, std::vector<std::uint8_t> verified_ingame) {
    s.current = std::make_shared<const Record>(std::move(record), std::move(verified_ingame));
    s.holds.store(true);
    s.generation.fetch_add(1);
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

// Moves this thread to the store's record, loading the store on first use.
const Record& take_current_record(ThreadRecord& held) {
    // The record given up is freed, when it is the last holder, after the lock is let go.
    const auto given_up = std::move(held.record);
    auto& s = store();
    {
        std::shared_lock read(s.lock);
        if (s.current) {
            held = {s.current, s.generation.load()};
            return *held.record;
        }
    }
    std::unique_lock write(s.lock);
    if (!s.current) {
        const auto folders = data::candidate_folders(std::nullopt);
        auto loaded = load_first_candidate(folders);
        if (!loaded) {
            write.unlock();
            morvi::internal_error(fmt::format(
                "the original game data is not loaded: no usable data folder in {}. Run the game "
                "once and give it your .g64 or .d64, or: ./tools/data/setup.sh <your .g64>",
                debug_list(folders)));
        }
        put_locked(s, std::move(*loaded), {});
    }
    held = {s.current, s.generation.load()};
    return *held.record;
}

// The record this thread reads: the one it holds while the store's generation is unchanged (no
// lock and no count on this path, which every read of the game data takes), else the store's.
const Record& current_record() {
    ThreadRecord& held = thread_record;
    if (held.record && held.generation == store().generation.load(std::memory_order_acquire)) {
        return *held.record;
    }
    return take_current_record(held);
}

// The value that the cache `key` made from `record`, or null.
const void* find_value(const Record& record, std::uint64_t key) {
    for (const KeptValue* v = record.values.load(std::memory_order_acquire); v != nullptr;
         v = v->next) {
        if (v->key == key) return v->value.get();
    }
    return nullptr;
}

// Keeps `value` with `record` unless a value of `key` is kept already; returns the one kept.
const void* keep_value(const Record& record, std::uint64_t key, std::shared_ptr<const void> value) {
    auto* added = new KeptValue{key, std::move(value), nullptr};
    const KeptValue* head = record.values.load(std::memory_order_acquire);
    do {
        // Two threads that made a value together: the first one kept stays.
        for (const KeptValue* v = head; v != nullptr; v = v->next) {
            if (v->key == key) {
                delete added;
                return v->value.get();
            }
        }
        added->next = head;
    } while (!record.values.compare_exchange_weak(head, added, std::memory_order_release,
                                                  std::memory_order_acquire));
    return added->value.get();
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

const GameData& game_data() { return current_record(); }

GameDataHandle hold_game_data() {
    (void)current_record();
    return thread_record.record;
}

void install_game_data(GameData record, std::vector<std::uint8_t> verified_ingame) {
    auto& s = store();
    // The record replaced is freed, when the store was its last holder, after the lock.
    std::shared_ptr<const Record> replaced;
    const std::unique_lock write(s.lock);
    replaced = std::move(s.current);
    put_locked(s, std::move(record), std::move(verified_ingame));
}

VerifiedIngame verified_ingame() { return {current_record().verified(), thread_record.generation}; }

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
    std::shared_ptr<const Record> replaced;
    const std::unique_lock write(s.lock);
    replaced = std::move(s.current);
    s.holds.store(false);
    s.generation.fetch_add(1);
}

CacheOfRecords::CacheOfRecords()
    : key_([] {
          static std::atomic<std::uint64_t> last{0};
          return last.fetch_add(1) + 1;
      }()) {}

const void* CacheOfRecords::value(MakeFor make_for, void* make) const {
    if (const void* kept = find_value(current_record(), key_)) return kept;
    for (;;) {
        // Held while the value is made: making may read the store and move this thread on.
        const std::shared_ptr<const Record> held = thread_record.record;
        const void* value = find_value(*held, key_);
        if (value == nullptr) {
            value = keep_value(*held, key_, make_for(make, *held, held->verified()));
        }
        // When another thread put a record in meanwhile, this thread now reads that one, and its
        // value is made in turn.
        if (&current_record() == held.get()) return value;
    }
}

}  // namespace data
