# The libraries' headers take longer to parse than most of our files take to compile, so they are precompiled once:
# `library_headers` for the engine, and `test_headers` with GoogleTest as well. Files still include what they use.

# A precompiled header serves only files with the same flags. SDL's flags define the macro.
set(CMAKE_CXX_COMPILE_OPTIONS_PIE ${CMAKE_CXX_COMPILE_OPTIONS_PIC})
target_compile_definitions(torvex_options INTERFACE _REENTRANT)
target_compile_options(torvex_options INTERFACE
    -Wno-error=invalid-pch "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")

function(torvex_precompile name)
    file(CONFIGURE OUTPUT ${name}.cpp CONTENT "")
    add_library(${name} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE torvex_options torvex_sanitizers)
    target_precompile_headers(${name} PRIVATE
        <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <deque> <functional> <map> <memory> <mutex>
        <optional> <span> <string> <thread> <unordered_map> <variant> <vector>
        <glm/glm.hpp> <glm/gtc/quaternion.hpp> ${ARGN})
endfunction()

torvex_precompile(library_headers)

if(TORVEX_TESTS)
    find_package(GTest REQUIRED)
    torvex_precompile(test_headers <gmock/gmock.h> <gtest/gtest.h> <random>)
    target_compile_options(test_headers PRIVATE -O0)
    target_link_libraries(test_headers PRIVATE GTest::gmock)
endif()
