# What `cmake --install` puts under the prefix. The engine looks for its loader, the loader's run-time, the modules
# outside paks and pkg/ in the folder of its executable, so all of them go to one folder; bin/ holds a link to the
# engine, which finds that folder through the link's target.
include(GNUInstallDirs)

set(TORVEX_INSTALL_FOLDER ${CMAKE_INSTALL_LIBDIR}/torvex)

install(TARGETS torvex nacl_loader sgame-native-exe cgame-native-exe sgame-amd64 cgame-amd64 RUNTIME DESTINATION ${TORVEX_INSTALL_FOLDER})
install(TARGETS sgame-native-dll cgame-native-dll LIBRARY DESTINATION ${TORVEX_INSTALL_FOLDER})
install(FILES ${PROJECT_BINARY_DIR}/irt_core-amd64.nexe DESTINATION ${TORVEX_INSTALL_FOLDER})
get_property(paks GLOBAL PROPERTY TORVEX_PAKS)
install(FILES ${paks} DESTINATION ${TORVEX_INSTALL_FOLDER}/pkg)

file(RELATIVE_PATH TORVEX_LINK_TARGET /${CMAKE_INSTALL_BINDIR} /${TORVEX_INSTALL_FOLDER}/torvex)
install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    message(STATUS \"Installing: \${bin}/torvex\")
    file(CREATE_LINK \"${TORVEX_LINK_TARGET}\" \"\${bin}/torvex\" SYMBOLIC)
")
