# Shared compile settings and helpers for the morvi components.

# Results of several routines must match byte for byte between runs and machines:
# no fast-math and no fused multiply-add contraction anywhere.
set(MORVI_COMMON_OPTIONS -ffp-contract=off -fno-fast-math)
# Source paths in the program (internal-error texts, debug information) are relative to the
# project, never the build machine's folders: morvi-app/src/main/run.cpp.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
set(MORVI_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wimplicit-fallthrough)
if(MORVI_WERROR)
    list(APPEND MORVI_WARNINGS -Werror)
endif()

if(MORVI_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    # An optimised build with the sanitizers (the test build) optimises at -O1 and keeps no
    # variable locations for the debugger: with the sanitizers' checks in, -O2 takes about twice
    # as long to compile. Every check stays in at -O1, and the reports keep their files, lines
    # and frames.
    add_compile_options($<$<CONFIG:RelWithDebInfo,Release>:-O1>
        $<$<CONFIG:RelWithDebInfo,Release>:-fno-var-tracking>)
    # Line tables are all that the sanitizers' reports read (file, line, function, inlined
    # frames); full debug information of the type-heavy files costs a fifth of the build.
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
    # The test programs start once for every test. As position-independent programs their
    # hundreds of megabytes of instrumented code need two million relocations at each start
    # (half a second of the run's time per test); fixed-address programs start at once.
    add_link_options(-no-pie)
endif()

# mold links the sanitized test programs, a hundred megabytes and more each, in a sixth of the
# default linker's time and a third of its processor time; tools/install-deps.sh installs it,
# and without it the default linker links. Not forked, mold ends when its link does, so the
# link's processor time is the linker's (tools/cpu-time.sh counts it).
option(MORVI_MOLD "Link with mold when it is installed" ON)
if(MORVI_MOLD AND (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR (CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
        AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)))
    find_program(MORVI_MOLD_PROGRAM mold)
    if(MORVI_MOLD_PROGRAM)
        add_link_options(-fuse-ld=mold LINKER:--no-fork)
    endif()
endif()

# The thread sanitizer, at the test build's -O1 for the same reasons. Its test programs are the
# ones whose code starts threads (morvi_tsan_tests), labelled tsan; the others are not run.
if(MORVI_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer
        $<$<CONFIG:RelWithDebInfo,Release>:-O1> $<$<CONFIG:RelWithDebInfo>:-g1>)
    add_link_options(-fsanitize=thread)
endif()

option(MORVI_PCH "Precompile the standard and test-framework headers" ON)
if(MORVI_PCH AND MORVI_CCACHE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fpch-preprocess)
endif()
# Standard headers that most source files read; parsed once per library.
set(MORVI_PCH_HEADERS <algorithm> <array> <cstdint> <cstring> <memory> <optional> <span>
    <string> <string_view> <utility> <variant> <vector>)

# Fuzz builds instrument every library for libFuzzer; only the fuzz targets link its main.
if(MORVI_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# morvi_component(NAME SOURCES... [DEPS ...]) : a component library with public headers in include/.
function(morvi_component name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE ${MORVI_WARNINGS} ${MORVI_COMMON_OPTIONS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    if(MORVI_PCH)
        target_precompile_headers(${name} PRIVATE ${MORVI_PCH_HEADERS})
    endif()
endfunction()

# morvi_unoptimised_tests(TARGET): in the sanitizer build the test program's own code is not
# optimised. Tests only drive the libraries (assertions, tables, game set-ups): optimising them
# takes much of the build's time and gains little of the tests' time; the libraries under test
# keep their level, and every check stays in.
function(morvi_unoptimised_tests target)
    if(MORVI_SANITIZE AND TARGET ${target})
        target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
    endif()
endfunction()

# Unity builds: the files of a test program, and of the libraries with many files that read the
# same large headers (morvi_unity), are compiled MORVI_UNITY_BATCH at a time as one source
# (CMake's batches, in the order of the target's files). Every test file costs seconds for the
# test framework's and the standard library's templates that it instantiates and instruments,
# and every file of the app library as much for the game's, menus' and loop's headers, whatever
# its own size; compiled together, the files of a batch pay that once. The files of one target
# therefore share a scope: names that two files define at file scope, also in anonymous
# namespaces or brought in by `using namespace`, must not meet, and a clash is a compile error
# (a redefinition, or an ambiguous name). A test file mends it with a namespace of its own
# around its code (`namespace vic_test { ... }`, inside the namespace that the file opens, if
# any); a library shares the name in one header or gives it the file's own. Each file still
# compiles alone, as with -DMORVI_UNITY=OFF. In a unity source every file is an included one, so
# GCC's warning of a type with internal linkage used by another (a file's own fixture or table
# type in its anonymous namespace, sound within one file) is off there, as it would warn of a
# header.
option(MORVI_UNITY "Compile the test programs' and the larger libraries' files a batch at a time"
    ON)
set(MORVI_UNITY_BATCH 8 CACHE STRING "Files compiled as one source in a unity build")

function(morvi_unity target)
    if(NOT MORVI_UNITY OR NOT TARGET ${target})
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
        UNITY_BUILD_BATCH_SIZE ${MORVI_UNITY_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# The test sources' options: the project's warnings, unoptimised in the sanitizer build
# (morvi_unoptimised_tests).
function(morvi_test_options target)
    target_compile_options(${target} PRIVATE ${MORVI_WARNINGS} ${MORVI_COMMON_OPTIONS})
    morvi_unoptimised_tests(${target})
    morvi_unity(${target})
endfunction()

# morvi_test_pch(): the test programs' precompiled header, made once for all of them: the test
# framework and the standard headers that test files read. Its own target compiles nothing
# else; the test programs take its header with their options, which are the same.
function(morvi_test_pch)
    if(TARGET morvi_test_pch)
        return()
    endif()
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/morvi_test_pch.cpp
        CONTENT "// The owner of the test programs' precompiled header.\n")
    add_library(morvi_test_pch OBJECT ${CMAKE_BINARY_DIR}/morvi_test_pch.cpp)
    morvi_test_options(morvi_test_pch)
    target_link_libraries(morvi_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(morvi_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>
        ${MORVI_PCH_HEADERS} <filesystem> <fstream> <functional> <map> <thread>)
endfunction()

# morvi_tests(NAME SOURCES... DEPS ...) : one GoogleTest executable run by ctest.
function(morvi_tests name)
    if(NOT MORVI_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    morvi_test_options(${name})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} morvi_testkit_main GTest::gtest GTest::gmock)
    # Every test file reads the test framework and much of the standard library first: read
    # once for all test programs.
    if(MORVI_PCH)
        morvi_test_pch()
        target_precompile_headers(${name} REUSE_FROM morvi_test_pch)
    endif()
    # Registered at the end of the folder, when every test file has joined the program.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL morvi_add_test_shards [[${name}]])")
endfunction()

# morvi_add_test_shards(NAME): ctest runs a test program in shards of about four test files'
# worth of tests, each shard one process (the test framework's own sharding). One process per
# test would start the sanitized program some two thousand times, which cost more than the
# tests themselves; shards still spread over the cores, and every test runs beside others in
# one process as the programs are run whole. `ctest -R name/` runs one program's shards; a
# single test runs as `NAME --gtest_filter=Suite.Test`.
function(morvi_add_test_shards name)
    get_property(tsan_programs GLOBAL PROPERTY MORVI_TSAN_PROGRAMS)
    if(MORVI_TSAN AND NOT name IN_LIST tsan_programs)
        return()
    endif()
    get_target_property(sources ${name} SOURCES)
    list(FILTER sources INCLUDE REGEX "_test\\.cpp$")
    list(LENGTH sources files)
    math(EXPR shards "(${files} + 3) / 4")
    if(shards LESS 1)
        set(shards 1)
    endif()
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
        add_test(NAME ${name}/${index} COMMAND ${name}
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set_tests_properties(${name}/${index} PROPERTIES ENVIRONMENT
            "MORVI_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
        if(MORVI_TSAN)
            set_tests_properties(${name}/${index} PROPERTIES LABELS tsan)
        endif()
    endforeach()
endfunction()

# morvi_tsan_tests(NAME [KEEP REGEX]): the test program runs in the thread-sanitizer build,
# with only its test files whose paths match REGEX when one is given (its other sources stay).
function(morvi_tsan_tests name)
    cmake_parse_arguments(ARG "" "KEEP" "" ${ARGN})
    if(NOT MORVI_TSAN OR NOT TARGET ${name})
        return()
    endif()
    set_property(GLOBAL APPEND PROPERTY MORVI_TSAN_PROGRAMS ${name})
    if(ARG_KEEP)
        get_target_property(sources ${name} SOURCES)
        set(kept)
        foreach(source ${sources})
            if(NOT source MATCHES "_test\\.cpp$" OR source MATCHES "${ARG_KEEP}")
                list(APPEND kept ${source})
            endif()
        endforeach()
        set_property(TARGET ${name} PROPERTY SOURCES ${kept})
    endif()
endfunction()

# morvi_bench(NAME SOURCES... DEPS ...) : a Google Benchmark executable, outside ctest.
function(morvi_bench name)
    if(NOT MORVI_BENCH)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${MORVI_WARNINGS} ${MORVI_COMMON_OPTIONS})
    # As the tests, a benchmark may reach the component's private headers.
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
endfunction()

# morvi_fuzz_target(NAME DEPS ... [INCLUDES ...]): the fuzz target fuzz/NAME.cpp of the current
# component, over the components' libraries as the program links them. The source defines in
# namespace NAME `one(bytes)`, one input through the reader, and `seeds()`, the seed corpus made
# by the project's own writers; fuzz/NAME/ holds kept inputs (findings of earlier runs and seeds
# that no writer makes). Under MORVI_FUZZ it is a libFuzzer program (tools/fuzz.sh builds and
# runs it); in the test build the program morvi_fuzz_replay replays every target's seeds and
# kept inputs through it (morvi_fuzz_replay_program), so a target that no longer builds, or a
# finding that comes back, fails the tests.
function(morvi_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "DEPS;INCLUDES" ${ARGN})
    set(FUZZ_NAME ${name})
    set(FUZZ_KEPT ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name})
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
    list(TRANSFORM ARG_INCLUDES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    if(MORVI_FUZZ)
        configure_file(${CMAKE_SOURCE_DIR}/cmake/fuzz/fuzz_main.cpp.in
            ${generated}/${name}_main.cpp @ONLY)
        add_executable(${name} fuzz/${name}.cpp ${generated}/${name}_main.cpp)
        target_compile_options(${name} PRIVATE ${MORVI_COMMON_OPTIONS})
        target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
        target_link_libraries(${name} PRIVATE ${ARG_DEPS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    endif()
    if(MORVI_TESTS)
        configure_file(${CMAKE_SOURCE_DIR}/cmake/fuzz/fuzz_replay_test.cpp.in
            ${generated}/${name}_replay_test.cpp @ONLY)
        set_property(GLOBAL APPEND PROPERTY MORVI_FUZZ_REPLAY_SOURCES
            ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}.cpp ${generated}/${name}_replay_test.cpp)
        # Imported targets are seen only in their own folder; the components' libraries bring
        # them along to the replay program.
        list(FILTER ARG_DEPS EXCLUDE REGEX "::")
        set_property(GLOBAL APPEND PROPERTY MORVI_FUZZ_REPLAY_DEPS ${ARG_DEPS})
        set_property(GLOBAL APPEND PROPERTY MORVI_FUZZ_REPLAY_INCLUDES ${ARG_INCLUDES})
    endif()
endfunction()

# morvi_fuzz_replay_program(): once every component has registered its fuzz targets, the test
# program that replays them all.
function(morvi_fuzz_replay_program)
    get_property(sources GLOBAL PROPERTY MORVI_FUZZ_REPLAY_SOURCES)
    get_property(deps GLOBAL PROPERTY MORVI_FUZZ_REPLAY_DEPS)
    get_property(includes GLOBAL PROPERTY MORVI_FUZZ_REPLAY_INCLUDES)
    if(NOT MORVI_TESTS OR NOT sources)
        return()
    endif()
    list(REMOVE_DUPLICATES deps)
    morvi_tests(morvi_fuzz_replay SOURCES ${sources} DEPS ${deps})
    target_include_directories(morvi_fuzz_replay PRIVATE ${includes})
endfunction()

# morvi_standard_component(NAME DEPS ... [PRIVATE_DEPS ...] [TEST_DEPS ...] [BENCH_DEPS ...]):
# the library from src/**.cpp, one test executable from tests/*_test.cpp and one benchmark
# executable from bench/*_bench.cpp, beside each other in the component's folder.
function(morvi_standard_component name)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;BENCH_DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
    morvi_component(${name} SOURCES ${sources} DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    if(tests)
        morvi_tests(${name}_tests SOURCES ${tests} DEPS ${name} ${ARG_TEST_DEPS})
    endif()
    file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*_bench.cpp)
    if(benches)
        morvi_bench(${name}_bench SOURCES ${benches} DEPS ${name} ${ARG_BENCH_DEPS})
    endif()
endfunction()
