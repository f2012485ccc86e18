# Installs the program like a Linux desktop program and packs it as a Debian package with CPack
# (scripts/package.sh). Only the production program and what the desktop needs to offer it are
# installed: no tests, no stand-in server, no demo build.
include(GNUInstallDirs)

install(TARGETS resbok RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/deploy/desktop/resbok.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/deploy/desktop/resbok-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME resbok.xml COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/deploy/desktop/resbok.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)
# udev reads its rules from /usr/lib/udev/rules.d (the package's prefix is /usr).
install(FILES ${PROJECT_SOURCE_DIR}/deploy/udev/70-resbok-recorders.rules
        DESTINATION lib/udev/rules.d COMPONENT program)

# The version is the one the program shows: the number in its caption (kVersionCaption,
# src/mainwindow/version_check.h) is the only place it is written.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/mainwindow/version_check.h resbok_caption REGEX "kVersionCaption\\[\\] = ")
if(NOT resbok_caption MATCHES "Version ([0-9]+\\.[0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "no version number in the caption of src/mainwindow/version_check.h")
endif()
set(CPACK_PACKAGE_VERSION ${CMAKE_MATCH_1})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME resbok)
set(CPACK_PACKAGE_VENDOR "Brastavik AB")
set(CPACK_PACKAGE_CONTACT "Brastavik AB <support@brastavik.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Driving journal for in-car GPS trip recorders")
set(CPACK_PACKAGE_DESCRIPTION
    "Reads the driving journal out of a trip recorder on a USB serial port, keeps one journal per recorder, names and classifies trips from a shared register of places, prices congestion-tax passages and works out the Swedish tax figures.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Local time of the journal's trips needs the zone data; Qt's own dialogs read Swedish from its
# translations; links and mail go to the desktop.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tzdata, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/deploy/debian/postinst ${PROJECT_SOURCE_DIR}/deploy/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
