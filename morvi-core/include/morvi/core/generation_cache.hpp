// A value made from the running game data, made again for each record the store is given.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "morvi/core/data.hpp"

namespace data {

// The store's side of every GenerationCache, whatever its value: the values are kept with the
// store's records, so only the store reaches them, and only on the record this thread reads.
class CacheOfRecords {
protected:
    CacheOfRecords();

    // Makes the value of a record of the store: `make` is the cache's own maker, `game` the
    // record, `verified` the verified image it was made from (data::verified_ingame).
    using MakeFor = std::shared_ptr<const void> (*)(void* make, const GameData& game,
                                                    GameImageBytes verified);
    // This cache's value kept with the record that this thread reads (data::game_data's), made
    // by `make_for(make, ...)` when it has none yet.
    const void* value(MakeFor make_for, void* make) const;

private:
    const std::uint64_t key_;
};

// Each value is kept with the record it was made from and freed with it, so a reference handed
// out lives as long as the game data it was made from (see data.hpp): until the thread reads
// the store again after a new record came in, or while a GameDataHandle of the record lives.
// Two threads that miss together both make a value; the first one kept stays, and both are
// equal.
template <class T>
class GenerationCache : private CacheOfRecords {
public:
    // The value for the running game data. `make(const GameData&)` builds a missing one, or
    // `make(const GameData&, GameImageBytes verified)` when it needs the record's verified image.
    template <class Make>
    const T& get(Make&& make) {
        using Maker = std::remove_reference_t<Make>;
        const MakeFor make_for = [](void* m, const GameData& game,
                                    GameImageBytes verified) -> std::shared_ptr<const void> {
            Maker& maker = *static_cast<Maker*>(m);
            if constexpr (std::is_invocable_v<Maker&, const GameData&, GameImageBytes>) {
                return std::make_shared<const T>(maker(game, verified));
            } else {
                return std::make_shared<const T>(maker(game));
            }
        };
        void* maker = const_cast<void*>(static_cast<const void*>(std::addressof(make)));
        return *static_cast<const T*>(value(make_for, maker));
    }
};

}  // namespace data
