# cmake -DBIN=x.bin -DSYM=x.sym -DNAME=x -DCPP=x_bytes.cpp -DHPP=x_labels.hpp -P acme_embed.cmake
# Turns acme's plain output and symbol list into a C++ source that defines
# `testkit::detail::NAME_bytes` (a std::array of the bytes) and a header with one
# `inline constexpr morvi::Addr` per global label in namespace testkit::NAME_labels.
file(READ "${BIN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")

file(STRINGS "${SYM}" lines)
set(entries "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]*=[ \t]*\\$([0-9a-fA-F]+)")
        list(APPEND entries "inline constexpr morvi::Addr ${CMAKE_MATCH_1} = 0x${CMAKE_MATCH_2}")
    endif()
endforeach()
list(SORT entries)
list(JOIN entries ";\n" constants)

# Writes a file only when its contents change, so that dependants are not rebuilt.
function(write_if_changed path text)
    file(WRITE "${path}.tmp" "${text}")
    file(COPY_FILE "${path}.tmp" "${path}" ONLY_IF_DIFFERENT)
    file(REMOVE "${path}.tmp")
endfunction()

write_if_changed("${CPP}"
"// Generated from the assembled ${NAME}; do not edit.
#include <array>
#include <cstdint>

namespace testkit::detail {
extern const std::array<std::uint8_t, ${size}> ${NAME}_bytes;
const std::array<std::uint8_t, ${size}> ${NAME}_bytes{
${bytes}
};
}  // namespace testkit::detail
")

write_if_changed("${HPP}"
"// Generated from the labels of the assembled ${NAME}; do not edit.
#pragma once

#include \"morvi/base/bytes.hpp\"

namespace testkit::${NAME}_labels {
${constants};
}  // namespace testkit::${NAME}_labels
")
