# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=symbol -DHEADER=header -P embed_bytes.cmake
# Writes a C++ source that defines `const std::array<std::uint8_t, N> testkit::detail::NAME`
# with the bytes of INPUT. HEADER declares it with the expected size, so a file of another
# size does not compile.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${NAME}'s build output; do not edit.
#include \"${HEADER}\"

namespace testkit::detail {
const std::array<std::uint8_t, ${size}> ${NAME}{
${bytes}
};
}  // namespace testkit::detail
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
