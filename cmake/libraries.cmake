find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(glm REQUIRED)

# Each of these becomes the target PkgConfig::<name>.
foreach(library
        freetype2 gl glew gmp hogweed libcurl libjpeg libpng libseccomp libwebp nettle
        ogg openal opus opusfile sdl2 vorbis vorbisenc vorbisfile zlib)
    pkg_check_modules(${library} REQUIRED QUIET IMPORTED_TARGET ${library})
endforeach()
