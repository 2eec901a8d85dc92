// A value made from the running game data, made again when the data's generation changes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "morvi/core/data.hpp"

namespace data {

// Values are never freed, so a reference handed out stays valid for the rest of the run. The
// lock is not held while a value is made: two threads that miss together both make one, the
// later one stays, and both are equal. Keep instances alive for the whole process (never
// destroyed), since other threads may still read at exit.
template <class T>
class GenerationCache {
public:
    // The value for the current game data; `make(const GameData&)` builds a missing one.
    template <class Make>
    const T& get(Make&& make) {
        const GameData& game = game_data();
        const std::uint64_t current = generation();
        {
            const std::shared_lock read(lock_);
            if (value_ && generation_ == current) return *value_;
        }
        auto made = std::make_unique<const T>(make(game));
        const std::unique_lock write(lock_);
        owned_.push_back(std::move(made));
        value_ = owned_.back().get();
        generation_ = current;
        return *value_;
    }

private:
    std::shared_mutex lock_;
    std::uint64_t generation_ = 0;
    const T* value_ = nullptr;
    std::vector<std::unique_ptr<const T>> owned_;
};

}  // namespace data
