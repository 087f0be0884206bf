# What `make install` and the Debian packages (`make package`, CPack) install.
# Two components, one package each: `cli` is the package ktvcat (the command
# line, its manual page, bash completion, documentation and the weekly job's
# examples; no Qt, for servers and timers), `gui` the package ktvcat-gui (the
# window, its manual page, desktop entry, icon and documentation), which
# depends on ktvcat of the same version. `make install` installs both.

include(GNUInstallDirs)

# Manual pages and completion, generated and compressed as Debian wants them
# (gzip -9n: no name or time stamp, so the same sources give the same bytes).
set(KTVCAT_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
set(KTVCAT_MAN_PAGES ${KTVCAT_DOCS_DIR}/ktvcat.1.gz)
add_custom_command(
  OUTPUT ${KTVCAT_DOCS_DIR}/ktvcat.1 ${KTVCAT_DOCS_DIR}/ktvcat.bash
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KTVCAT_DOCS_DIR}
  COMMAND cli_docs ${CMAKE_SOURCE_DIR}/docs/man/ktvcat.1.in ${KTVCAT_DOCS_DIR}/ktvcat.1
          ${KTVCAT_DOCS_DIR}/ktvcat.bash ${PROJECT_VERSION}
  DEPENDS cli_docs ${CMAKE_SOURCE_DIR}/docs/man/ktvcat.1.in
  COMMENT "Writing the manual page and bash completion of ktvcat"
  VERBATIM)
add_custom_command(
  OUTPUT ${KTVCAT_DOCS_DIR}/ktvcat.1.gz
  COMMAND sh -c "gzip -9n -c ktvcat.1 > ktvcat.1.gz"
  WORKING_DIRECTORY ${KTVCAT_DOCS_DIR}
  DEPENDS ${KTVCAT_DOCS_DIR}/ktvcat.1
  VERBATIM)
add_custom_command(
  OUTPUT ${KTVCAT_DOCS_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KTVCAT_DOCS_DIR}
  COMMAND sh -c "gzip -9n -c '${CMAKE_SOURCE_DIR}/packaging/changelog' > changelog.gz"
  WORKING_DIRECTORY ${KTVCAT_DOCS_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
if(KTVCAT_BUILD_GUI)
  # The window's page is written by hand; only its version is filled in.
  set(VERSION ${PROJECT_VERSION})
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/ktvcat-gui.1.in ${KTVCAT_DOCS_DIR}/ktvcat-gui.1
                 @ONLY)
  add_custom_command(
    OUTPUT ${KTVCAT_DOCS_DIR}/ktvcat-gui.1.gz
    COMMAND sh -c "gzip -9n -c ktvcat-gui.1 > ktvcat-gui.1.gz"
    WORKING_DIRECTORY ${KTVCAT_DOCS_DIR}
    DEPENDS ${KTVCAT_DOCS_DIR}/ktvcat-gui.1
    VERBATIM)
  list(APPEND KTVCAT_MAN_PAGES ${KTVCAT_DOCS_DIR}/ktvcat-gui.1.gz)
endif()
add_custom_target(ktvcat_docs ALL
  DEPENDS ${KTVCAT_MAN_PAGES} ${KTVCAT_DOCS_DIR}/ktvcat.bash ${KTVCAT_DOCS_DIR}/changelog.gz)

set(KTVCAT_GUI_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/ktvcat-gui)

install(TARGETS ktvcat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(FILES ${KTVCAT_DOCS_DIR}/ktvcat.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT cli)
install(FILES ${KTVCAT_DOCS_DIR}/ktvcat.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ktvcat
        COMPONENT cli)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${KTVCAT_DOCS_DIR}/changelog.gz
              ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/cli.md
              ${CMAKE_SOURCE_DIR}/docs/access-formats.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT cli)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/examples/README
              ${CMAKE_SOURCE_DIR}/packaging/examples/ktvcat-weekly.service
              ${CMAKE_SOURCE_DIR}/packaging/examples/ktvcat-weekly.timer
              ${CMAKE_SOURCE_DIR}/packaging/examples/ktvcat-weekly.cron
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT cli)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/examples/ktvcat-weekly
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT cli)
if(KTVCAT_BUILD_GUI)
  install(TARGETS ktvcat-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
  install(FILES ${KTVCAT_DOCS_DIR}/ktvcat-gui.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT gui)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/ktvcat-gui.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT gui)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/ktvcat.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT gui)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${KTVCAT_DOCS_DIR}/changelog.gz
                ${CMAKE_SOURCE_DIR}/docs/window.md ${CMAKE_SOURCE_DIR}/docs/window-running.png
                ${CMAKE_SOURCE_DIR}/docs/window-done.png
                ${CMAKE_SOURCE_DIR}/docs/window-tooltip.png
          DESTINATION ${KTVCAT_GUI_DOCDIR} COMPONENT gui)
endif()

# The Debian packages ktvcat_<version>_<arch>.deb and
# ktvcat-gui_<version>_<arch>.deb, their library dependencies found by
# dpkg-shlibdeps from each package's own programs.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(KTVCAT_BUILD_GUI)
  list(APPEND CPACK_COMPONENTS_ALL gui)
endif()
set(CPACK_PACKAGE_NAME ktvcat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ktvcat developers <ktvcat@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# ktvcat-gui depends on ktvcat (= the same version).
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_GUI_DEPENDS cli)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME ktvcat)
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "rebuild a karaoke song catalogue from an Access database into SQLite
ktvcat reads a karaoke (KTV) song catalogue from a Microsoft Access database
(.mdb) and writes it as a fresh SQLite file that karaoke players load: the
lookup tables, the song table and the hot-song table, filtered and ordered
as Access orders them, with a computed new-song flag. The new file replaces
the old one only when it is complete.

This package holds the command line ktvcat, without a window and without
Qt, for servers and scheduled jobs (an example systemd timer and cron line
for the weekly job are in /usr/share/doc/ktvcat/examples). Its commands:
 convert  rebuild the catalogue, with a progress bar and a summary;
 check    list every problem of a source before it is converted;
 diff     show what changed between two catalogues before one is shipped;
 inspect  show the format, sort order, tables and columns of a source;
 export   print one table of a source as CSV, JSON Lines or a spreadsheet.
The window is in the package ktvcat-gui.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME ktvcat-gui)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION x11)
set(CPACK_COMPONENT_GUI_DESCRIPTION
    "window that rebuilds a karaoke song catalogue from an Access database
ktvcat-gui is the window (in Chinese) of ktvcat: pick the Access database
(.mdb) of a karaoke (KTV) song catalogue and the SQLite file to build, press
Start and watch each row go by. A failed run says in Chinese what went
wrong. It opens .mdb files from a file manager.

The window runs the same conversion as the command line ktvcat (in the
package ktvcat, on which this one depends) and gives the same catalogue.")
# Data that dpkg-shlibdeps cannot find: a font with the window's Chinese
# texts (without one every label is empty boxes; dpkg-shlibdeps' libraries
# are added after it), and Qt's own Chinese texts for the window's standard
# buttons and file dialog.
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS qt6-translations-l10n)
include(CPack)
