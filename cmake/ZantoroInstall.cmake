# cmake --install: the program and its help folder in a private folder, a
# command in bin/, the .desktop file and the icon where desktops look.
include(GNUInstallDirs)

set(ZANTORO_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/zantoro)
install(TARGETS zantoro RUNTIME DESTINATION ${ZANTORO_PROGRAM_DIR})
# The program finds its help pages in its own folder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/help/ DESTINATION ${ZANTORO_PROGRAM_DIR}/help)

# bin/zantoro links to the program; the program resolves its own folder
# through the link.
file(RELATIVE_PATH ZANTORO_LINK_TARGET /${CMAKE_INSTALL_BINDIR} /${ZANTORO_PROGRAM_DIR}/zantoro)
install(CODE "
  set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bindir}\")
  message(STATUS \"Installing: \${bindir}/zantoro -> ${ZANTORO_LINK_TARGET}\")
  file(CREATE_LINK \"${ZANTORO_LINK_TARGET}\" \"\${bindir}/zantoro\" SYMBOLIC)
")

install(FILES ${PROJECT_SOURCE_DIR}/resources/zantoro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN ITEMS 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/zantoro-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME zantoro.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/zantoro.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
