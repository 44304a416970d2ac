set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# The modules' shared libraries are linked from the same objects as the engine.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE})
endif()

find_program(MOLD mold)
if(MOLD)
    # Each segment on pages of its own: otherwise mold can start the read-only-after-relocation range on a page that
    # nothing maps, when thread-locals end just short of it, and the loader then refuses the program.
    add_link_options(-fuse-ld=mold -Wl,-z,separate-loadable-segments)
endif()

# What every target is compiled with.
add_library(torvex_options INTERFACE)
target_include_directories(torvex_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(torvex_options INTERFACE
    -Wall -Wextra -Wpedantic -Werror -Wnon-virtual-dtor -Wimplicit-fallthrough -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # These misfire inside the standard library's strings, vectors and optionals once they are inlined.
    target_compile_options(torvex_options INTERFACE
        -Wno-restrict -Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()

# Kept apart from the options, because sandboxed code cannot carry a sanitizer's run-time.
add_library(torvex_sanitizers INTERFACE)
if(TORVEX_SANITIZERS)
    target_compile_options(torvex_sanitizers INTERFACE
        -fsanitize=${TORVEX_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_definitions(torvex_sanitizers INTERFACE _GLIBCXX_ASSERTIONS)
    target_link_options(torvex_sanitizers INTERFACE -fsanitize=${TORVEX_SANITIZERS})
endif()
