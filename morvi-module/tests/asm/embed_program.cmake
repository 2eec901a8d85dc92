# cmake -DBIN=x.bin -DSYM=x.sym -DNAME=x -DHPP=x.hpp -P embed_program.cmake
# Turns an assembled program and acme's symbol list into a header: the bytes as
# `runner_programs::NAME::bytes` and one `inline constexpr morvi::Addr` per global label.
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
if(constants)
    string(APPEND constants ";")
endif()

file(WRITE "${HPP}.tmp"
"// Generated from ${NAME}.asm by acme; do not edit.
#pragma once

#include <array>
#include <cstdint>

#include \"morvi/base/bytes.hpp\"

namespace runner_programs::${NAME} {
inline constexpr std::array<std::uint8_t, ${size}> bytes{
${bytes}
};
${constants}
}  // namespace runner_programs::${NAME}
")
file(COPY_FILE "${HPP}.tmp" "${HPP}" ONLY_IF_DIFFERENT)
file(REMOVE "${HPP}.tmp")
