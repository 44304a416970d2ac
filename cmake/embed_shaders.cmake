# cmake -D FOLDER=<folder> -D OUTPUT=<file> -P embed_shaders.cmake
#
# Writes the folder's .glsl files as the rows of a C++ table of names and texts.
file(GLOB names RELATIVE ${FOLDER} ${FOLDER}/*.glsl)
set(rows "")
foreach(name ${names})
    file(READ ${FOLDER}/${name} text)
    string(APPEND rows "{\"${name}\", R\"glsl(${text})glsl\"},\n")
endforeach()
file(WRITE ${OUTPUT} "${rows}")
