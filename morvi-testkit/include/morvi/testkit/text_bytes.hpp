// Text as bytes, one a character: the names, magics and file contents that tests write, as a
// vector of their own (the text need not outlive them).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace testkit {

inline std::vector<std::uint8_t> text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace testkit
