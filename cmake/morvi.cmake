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
endif()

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
endfunction()

# morvi_tests(NAME SOURCES... DEPS ...) : one GoogleTest executable run by ctest.
function(morvi_tests name)
    if(NOT MORVI_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${MORVI_WARNINGS} ${MORVI_COMMON_OPTIONS})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} morvi_testkit_main GTest::gtest GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES ENVIRONMENT "MORVI_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# morvi_unoptimised_tests(TARGET): in the sanitizer build the test program's own code is not
# optimised. For the programs whose tests only drive the libraries (assertions, tables, game
# set-ups) optimising them takes much of the build's time and gains little of the tests' time;
# the libraries under test keep their level, and every check stays in.
function(morvi_unoptimised_tests target)
    if(MORVI_SANITIZE AND TARGET ${target})
        target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
    endif()
endfunction()

# morvi_bench(NAME SOURCES... DEPS ...) : a Google Benchmark executable, outside ctest.
function(morvi_bench name)
    if(NOT MORVI_BENCH)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${MORVI_COMMON_OPTIONS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
endfunction()

# morvi_standard_component(NAME DEPS ... [PRIVATE_DEPS ...] [TEST_DEPS ...] [BENCH_DEPS ...]):
# the library from src/**.cpp, one test executable from tests/*_test.cpp and one benchmark
# executable from bench/*_bench.cpp, beside each other in the component's folder.
function(morvi_standard_component name)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;BENCH_DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
    if(sources)
        morvi_component(${name} SOURCES ${sources} DEPS ${ARG_DEPS}
            PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
    else()
        # A component whose first module has not landed yet: headers only.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    if(tests)
        morvi_tests(${name}_tests SOURCES ${tests} DEPS ${name} ${ARG_TEST_DEPS})
    endif()
    file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*_bench.cpp)
    if(benches)
        morvi_bench(${name}_bench SOURCES ${benches} DEPS ${name} ${ARG_BENCH_DEPS})
    endif()
endfunction()
