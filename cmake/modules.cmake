# The objects of a layer for a sandboxed program: the layer's own, or its sources again if those are sanitized.
function(torvex_unsanitized result)
    foreach(layer ${ARGN})
        if(TORVEX_SANITIZERS)
            # Read at generation, since the layer may be declared after the module.
            list(APPEND inputs $<TARGET_PROPERTY:${layer},TORVEX_OWN_SOURCES>)
        else()
            list(APPEND inputs $<TARGET_OBJECTS:${layer}>)
        endif()
    endforeach()
    set(${result} ${inputs} PARENT_SCOPE)
endfunction()

# torvex_module(<name> [FOLDERS <subfolder>...] [LAYERS <layer>...] [LIBRARIES <library>...] [OUTPUT <folder>])
#
# The current folder as a gamelogic module in all three forms, each a target named after its file:
# <name>-native-exe, <name>-native-dll (.so) and <name>-amd64 (.nexe). The target <name> builds them all, and the
# loader. LAYERS are further layers over the SDK; LIBRARIES are plain names of libraries that have a static form.
function(torvex_module name)
    cmake_parse_arguments(ARG "" "OUTPUT" "FOLDERS;LAYERS;LIBRARIES" ${ARGN})
    set(entry ${PROJECT_SOURCE_DIR}/src/standin/sdk/entry)
    torvex_layer(${name}_code FOLDERS ${ARG_FOLDERS} LINK sdk ${ARG_LAYERS} ${ARG_LIBRARIES})

    add_executable(${name}-native-exe ${entry}/executable.cpp)
    target_link_libraries(${name}-native-exe PRIVATE ${name}_code)

    # Any other export could pin the library in memory, and a restarted module would then find its old state.
    add_library(${name}-native-dll MODULE ${entry}/library.cpp)
    target_link_libraries(${name}-native-dll PRIVATE ${name}_code)
    target_link_options(${name}-native-dll PRIVATE LINKER:--version-script=${entry}/library.map)
    set_target_properties(${name}-native-dll PROPERTIES PREFIX "")

    torvex_unsanitized(inputs ${name}_code ${ARG_LAYERS})
    add_executable(${name}-amd64 ${entry}/executable.cpp ${inputs})
    target_link_libraries(${name}-amd64 PRIVATE sandbox_sdk ${ARG_LIBRARIES})
    target_link_options(${name}-amd64 PRIVATE -static $<$<CONFIG:Release>:-s>)
    set_target_properties(${name}-amd64 PROPERTIES SUFFIX .nexe)

    set(forms ${name}-native-exe ${name}-native-dll ${name}-amd64)
    set(output ${PROJECT_BINARY_DIR}/${ARG_OUTPUT})
    set_target_properties(${forms} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${output} LIBRARY_OUTPUT_DIRECTORY ${output})
    add_custom_target(${name})
    add_dependencies(${name} ${forms} nacl_loader)
endfunction()
