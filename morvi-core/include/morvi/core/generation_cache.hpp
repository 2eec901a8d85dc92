// A value made from the running game data, made again for each record the store is given.
#pragma once

#include <cstdint>
#include <memory>

#include "morvi/core/data.hpp"

namespace data {

// Each value is kept with the record it was made from and freed with it, so a reference handed
// out lives as long as the game data it was made from (see data.hpp): until the thread reads
// the store again after a new record came in, or while a GameDataHandle of the record lives.
// Two threads that miss together both make a value; the first one kept stays, and both are
// equal.
template <class T>
class GenerationCache {
public:
    // The value for the running game data; `make(const GameData&)` builds a missing one.
    template <class Make>
    const T& get(Make&& make) {
        if (const void* kept = find_value(game_data(), key_)) return *static_cast<const T*>(kept);
        for (;;) {
            const GameDataHandle held = hold_game_data();
            const void* value = find_value(*held, key_);
            if (value == nullptr) {
                value = keep_value(*held, key_, std::make_shared<const T>(make(*held)));
            }
            // Making reads the store: when another thread put a record in meanwhile, this
            // thread now reads that one, and its value is made in turn.
            if (&game_data() == held.get()) return *static_cast<const T*>(value);
        }
    }

private:
    const std::uint64_t key_ = new_cache_key();
};

}  // namespace data
