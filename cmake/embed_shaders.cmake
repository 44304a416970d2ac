# cmake -D FOLDER=<folder> -D OUTPUT=<file> -P embed_shaders.cmake
#
# Writes each of the folder's .glsl files as a character array named after the file, with its dot an underscore,
# and the table `shadermap` of their names and texts.
file(GLOB names RELATIVE ${FOLDER} ${FOLDER}/*.glsl)
set(arrays "")
set(rows "")
foreach(name ${names})
    file(READ ${FOLDER}/${name} text)
    string(REPLACE "." "_" array ${name})
    string(APPEND arrays "constexpr char ${array}[] = R\"glsl(${text})glsl\";\n")
    string(APPEND rows "    {\"${name}\", {${array}, sizeof(${array}) - 1}},\n")
endforeach()
file(WRITE ${OUTPUT} "${arrays}\nconstexpr BuiltInSource shadermap[] = {\n${rows}};\n")
