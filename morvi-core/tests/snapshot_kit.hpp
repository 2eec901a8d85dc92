// Helpers of the saved-form tests: reading a whole text with one reader, and writing through
// the public writers.
#pragma once

#include <string>
#include <string_view>

#include "morvi/base/result.hpp"
#include "morvi/core/snapshot.hpp"

namespace snapshot_kit {

// Reads `text` with `reader`; only white space may follow the value.
template <class Reader>
auto read_whole(std::string_view text, Reader&& reader)
    -> decltype(reader(std::declval<snapshot::JsonReader&>())) {
    snapshot::JsonReader in(text);
    auto value = reader(in);
    if (value && !in.at_end()) return morvi::fail("text after the value");
    return value;
}

}  // namespace snapshot_kit
