# Adds every folder at or below `root` that has a CMakeLists.txt, in alphabetical order.
function(torvex_add_folders root)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${root}/CMakeLists.txt)
    foreach(list ${lists})
        cmake_path(GET list PARENT_PATH folder)
        add_subdirectory(${folder})
    endforeach()
endfunction()

# The sources of the current folder and of the given folders below it.
function(torvex_sources result)
    list(TRANSFORM ARGN APPEND /*.cpp OUTPUT_VARIABLE patterns)
    file(GLOB sources CONFIGURE_DEPENDS *.cpp ${patterns})
    set(${result} ${sources} PARENT_SCOPE)
endfunction()

# torvex_layer(<name> [FOLDERS <subfolder>...] [SOURCES <file>...] [EXCLUDE <file>...] [LINK <target>...])
#
# The current folder as one object library, or only the SOURCES of it. Whatever links it gets all of its objects and those of the layers below
# it, so commands and cvars that register themselves are never dropped by the linker.
function(torvex_layer name)
    cmake_parse_arguments(ARG "" "" "FOLDERS;SOURCES;EXCLUDE;LINK" ${ARGN})
    if(ARG_SOURCES)
        list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
    else()
        torvex_sources(sources ${ARG_FOLDERS})
    endif()
    list(TRANSFORM ARG_EXCLUDE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    list(REMOVE_ITEM sources "" ${ARG_EXCLUDE})
    add_library(${name} OBJECT ${sources})
    # Unlike SOURCES, not widened by the layers below.
    set_target_properties(${name} PROPERTIES TORVEX_OWN_SOURCES "${sources}")
    target_link_libraries(${name} PUBLIC torvex_options torvex_sanitizers ${ARG_LINK})
    target_precompile_headers(${name} REUSE_FROM library_headers)
    target_sources(${name} INTERFACE $<TARGET_OBJECTS:${name}>)
endfunction()

# A program that is not shipped: it goes to bin/, and can include "support/...".
function(torvex_tool name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE torvex_options torvex_sanitizers ${ARG_LINK} standalone)
    target_precompile_headers(${name} REUSE_FROM library_headers)
    if(ARG_DEPENDS)
        add_dependencies(${name} ${ARG_DEPENDS})
    endif()
endfunction()

# torvex_tests(<name> [FOLDERS <subfolder>...] [LINK <target>...] [DEPENDS <target>...] [LIBRARY_PATH <folder>])
#
# The current folder as the program <name>_tests. CTest runs each test in a process of its own, with LIBRARY_PATH
# searched first for shared libraries. Tests with "Thread" in their name also run under the thread sanitizer. The
# test Whole.<name>, which only `ctest -C whole` runs (the test preset "whole"), runs the program whole in one process,
# so that what one test leaves behind fails another; GTEST_SHUFFLE and GTEST_RANDOM_SEED in the environment shuffle it.
function(torvex_tests name)
    cmake_parse_arguments(ARG "" "LIBRARY_PATH" "FOLDERS;LINK;DEPENDS" ${ARGN})
    torvex_sources(sources ${ARG_FOLDERS})
    torvex_tool(${name}_tests SOURCES ${sources} LINK ${ARG_LINK} support GTest::gmock_main DEPENDS ${ARG_DEPENDS})
    # Optimising the tests' own code would take far longer than it saves.
    target_compile_options(${name}_tests PRIVATE -O0)
    target_precompile_headers(${name}_tests REUSE_FROM test_headers)
    set(environment)
    if(ARG_LIBRARY_PATH)
        set(environment ENVIRONMENT LD_LIBRARY_PATH=${ARG_LIBRARY_PATH})
    endif()
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${environment})
    add_test(NAME Whole.${name} CONFIGURATIONS whole COMMAND ${name}_tests)
    set_tests_properties(Whole.${name} PROPERTIES LABELS whole TIMEOUT 3600 ${environment})
endfunction()

# torvex_fuzz(<name> [LINK <target>...])
#
# <name>.cpp as the program fuzz_<name>. Without libFuzzer it is a test that replays its seeds and kept/<name>/.
function(torvex_fuzz name)
    torvex_tool(fuzz_${name} SOURCES ${name}.cpp LINK fuzz_harness ${ARGN})
    add_dependencies(fuzzers fuzz_${name})
    if(TORVEX_LIBFUZZER)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    else()
        add_test(NAME Fuzz.${name} COMMAND fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/kept/${name})
    endif()
endfunction()

# torvex_bench(<name> [LINK <target>...] [DEPENDS <target>...])
#
# <name>.cpp as the program bench_<name>, which is built only in an unsanitized build.
function(torvex_bench name)
    if(NOT TORVEX_SANITIZERS)
        torvex_tool(bench_${name} SOURCES ${name}.cpp LINK bench_harness ${ARGN})
    endif()
endfunction()
