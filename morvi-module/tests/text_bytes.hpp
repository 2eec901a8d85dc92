// Text as bytes, one a character: the names, magics and contents that the module tests write.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace module_test {

inline std::vector<std::uint8_t> text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace module_test
