# Installation layout and the Debian package (cpack -G DEB, see run.sh --package): the program
# and the two simulators, the desktop entry, hicolor icons, AppStream metainfo, man pages and
# the package's copyright and changelog.
include(GNUInstallDirs)

set(PULTARA_APP_ID de.pultara.Pultara)
set(PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(GENERATED_DIR ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS pultara pultara-buzzer-sim pultara-vendor-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PACKAGING_DIR}/${PULTARA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PACKAGING_DIR}/${PULTARA_APP_ID}.metainfo.xml ${GENERATED_DIR}/${PULTARA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${GENERATED_DIR}/${PULTARA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256 512)
    install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/hicolor/${size}x${size}/apps/pultara.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Man pages and the changelog are installed compressed, without a time stamp (gzip -n).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(COMPRESSED)
foreach(page pultara pultara-buzzer-sim pultara-vendor-sim)
    configure_file(${PACKAGING_DIR}/${page}.1 ${GENERATED_DIR}/${page}.1 @ONLY)
    list(APPEND COMPRESSED ${GENERATED_DIR}/${page}.1)
endforeach()
configure_file(${PACKAGING_DIR}/changelog ${GENERATED_DIR}/changelog @ONLY)
list(APPEND COMPRESSED ${GENERATED_DIR}/changelog)
set(COMPRESSED_OUTPUTS)
foreach(file ${COMPRESSED})
    add_custom_command(OUTPUT ${file}.gz COMMAND ${GZIP_PROGRAM} -9nkf ${file} DEPENDS ${file} VERBATIM)
    list(APPEND COMPRESSED_OUTPUTS ${file}.gz)
endforeach()
add_custom_target(pultara_package_docs ALL DEPENDS ${COMPRESSED_OUTPUTS})
foreach(page pultara pultara-buzzer-sim pultara-vendor-sim)
    install(FILES ${GENERATED_DIR}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${GENERATED_DIR}/changelog.gz ${PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pultara)

set(CPACK_PACKAGE_NAME pultara)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pultara-Team")
set(CPACK_PACKAGE_CONTACT "Pultara-Team <team@pultara.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "host a quiz night with Wi-Fi buzzers")
set(CPACK_PACKAGE_DESCRIPTION "Pultara hosts a quiz with Wi-Fi hardware buzzers. Each buzzer is one team: the
program hears the buzzers, decides who pressed first and shuts the others out,
shows the question and its answers, lets the game master judge, signals right
or wrong to the buzzer, plays sounds and music, counts points and keeps a
history of games with PDF export.

Question catalogs are edited in the program, exchanged as files, loaded from
an online library or generated. A picture-reveal game, an audience screen and
the buzzers' firmware update are included, as are two simulators for trying
it without hardware.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://pultara.example/")
# The shared libraries come from dpkg-shlibdeps; the window needs Qt's platform plugins, and
# colour emoji and Qt's own German texts come from the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
