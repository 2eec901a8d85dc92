# Shared compile settings and helpers for the morvi components.

# Results of several routines must match byte for byte between runs and machines:
# no fast-math and no fused multiply-add contraction anywhere.
set(MORVI_COMMON_OPTIONS -ffp-contract=off -fno-fast-math)
set(MORVI_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wimplicit-fallthrough)
if(MORVI_WERROR)
    list(APPEND MORVI_WARNINGS -Werror)
endif()

if(MORVI_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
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
