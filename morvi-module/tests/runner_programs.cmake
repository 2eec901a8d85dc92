# The runner's tests and benchmark: 6502 programs that acme assembles from tests/asm at build
# time, each embedded with its labels in a generated header; disks written by cc1541 while the
# tests run; the public 6502 functional test image beside the source tree.
if(NOT TARGET morvi_module_tests AND NOT TARGET morvi_module_bench)
    return()
endif()
find_program(MORVI_ACME acme REQUIRED)
set(program_dir ${CMAKE_CURRENT_BINARY_DIR}/generated/runner_programs)
set(asm_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/asm)
file(GLOB asm_includes CONFIGURE_DEPENDS ${asm_dir}/*.inc)

# runner_program(NAME SOURCE [FORMAT plain|cbm] [DEFINES SYMBOL=VALUE...])
set(program_headers "")
function(runner_program name source)
    cmake_parse_arguments(ARG "" "FORMAT" "DEFINES" ${ARGN})
    if(NOT ARG_FORMAT)
        set(ARG_FORMAT cbm)
    endif()
    list(TRANSFORM ARG_DEFINES PREPEND -D OUTPUT_VARIABLE defines)
    add_custom_command(OUTPUT ${program_dir}/${name}.hpp
        COMMAND ${CMAKE_COMMAND} -E make_directory ${program_dir}
        COMMAND ${MORVI_ACME} --format ${ARG_FORMAT} ${defines} -I ${asm_dir}
            -o ${program_dir}/${name}.bin -l ${program_dir}/${name}.sym ${asm_dir}/${source}
        COMMAND ${CMAKE_COMMAND} -DBIN=${program_dir}/${name}.bin -DSYM=${program_dir}/${name}.sym
            -DNAME=${name} -DHPP=${program_dir}/${name}.hpp -P ${asm_dir}/embed_program.cmake
        DEPENDS ${asm_dir}/${source} ${asm_includes} ${asm_dir}/embed_program.cmake
        COMMENT "Assembling the runner's test program ${name}")
    set(program_headers ${program_headers} ${program_dir}/${name}.hpp PARENT_SCOPE)
endfunction()

runner_program(undocumented undocumented.asm FORMAT plain)
runner_program(entry_jsr entry_jsr.asm)
runner_program(unpacker_60000 unpacker.asm DEFINES LOW_RUN=60000)
runner_program(unpacker_40000 unpacker.asm DEFINES LOW_RUN=40000)
runner_program(title_getin title_getin.asm)
runner_program(load_on_key load_on_key.asm)
runner_program(busy_game busy_game.asm)
runner_program(hooked_load hooked_load.asm)
runner_program(autostart_run autostart_run.asm)
runner_program(stub stub.asm DEFINES BAD_SYS=0)
runner_program(stub_bad_sys stub.asm DEFINES BAD_SYS=1)
runner_program(bus_toggle bus_toggle.asm)
runner_program(busy_loop busy_loop.asm)
runner_program(load_forever load_forever.asm)
runner_program(stack_autostart stack_autostart.asm)
runner_program(low_loader low_loader.asm)
runner_program(wait_buffer wait_buffer.asm)
runner_program(boot_bench boot_bench.asm)
runner_program(diag_jump diag_jump.asm)
runner_program(diag_jam diag_jam.asm)
runner_program(reentry_loop reentry_loop.asm DEFINES PASS_THOUSANDS=300)

add_custom_target(morvi_module_programs DEPENDS ${program_headers})
foreach(target morvi_module_tests morvi_module_bench)
    if(TARGET ${target})
        add_dependencies(${target} morvi_module_programs)
        target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
        target_compile_definitions(${target} PRIVATE
            MORVI_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/../shared/testdata")
    endif()
endforeach()
if(TARGET morvi_module_tests)
    find_program(MORVI_CC1541 cc1541 REQUIRED)
    target_compile_definitions(morvi_module_tests PRIVATE MORVI_CC1541="${MORVI_CC1541}")
endif()
