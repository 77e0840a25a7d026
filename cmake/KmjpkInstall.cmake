# `cmake --install build --prefix DIR`: the window program, the batch tool,
# the report engine beside them in lib/, a desktop entry with its icon, and
# the launcher the entry starts (it gives the program a folder of its own).
include(GNUInstallDirs)

# The programs find libtabulo.so in the lib/ folder next to bin/.
set_target_properties(kmjpk kmjpk-cli PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS kmjpk kmjpk-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tabulo LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/resources/desktop/kmjpk-start
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kmjpk)
install(FILES ${CMAKE_SOURCE_DIR}/resources/KALMO.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME kmjpk.png)
# The entry names the launcher by its full path, which is known only when
# installing (--prefix may differ from the configured prefix).
install(CODE "
    set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/kmjpk.desktop\")
    file(READ \"${CMAKE_SOURCE_DIR}/resources/desktop/kmjpk.desktop.in\" text)
    string(REPLACE \"@LAUNCHER@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/kmjpk/kmjpk-start\" text \"\${text}\")
    message(STATUS \"Installing: \${entry}\")
    file(WRITE \"\${entry}\" \"\${text}\")
")
