# What `make install` and the Debian package (`make package`, CPack) install:
# the two programs, their manual pages, the bash completion, the desktop entry
# with its icon, and the copyright file. Both use these same install rules.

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

install(TARGETS ktvcat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KTVCAT_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KTVCAT_DOCS_DIR}/ktvcat.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ktvcat)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${KTVCAT_DOCS_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(KTVCAT_BUILD_GUI)
  install(TARGETS ktvcat-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/ktvcat-gui.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/ktvcat.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The Debian package: ktvcat_<version>_<arch>.deb, its dependencies found by
# dpkg-shlibdeps from the programs' shared libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ktvcat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "rebuild a karaoke song catalogue from an Access database into SQLite")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "ktvcat reads a karaoke (KTV) song catalogue from a Microsoft Access database
(.mdb) and writes it as a fresh SQLite file that karaoke players load: the
lookup tables, the song table and the hot-song table, filtered and ordered
as Access orders them, with a computed new-song flag. The new file replaces
the old one only when it is complete.

The package holds the window (ktvcat-gui, in Chinese) and the command line
ktvcat, whose commands are:
 convert  rebuild the catalogue, with a progress bar and a summary;
 check    list every problem of a source before it is converted;
 diff     show what changed between two catalogues before one is shipped;
 inspect  show the format, sort order, tables and columns of a source;
 export   print one table of a source as CSV, JSON Lines or a spreadsheet.
Both share one conversion library and give the same catalogue.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ktvcat developers <ktvcat@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Data that dpkg-shlibdeps cannot find: a font with the window's Chinese
# texts (without one every label is empty boxes; dpkg-shlibdeps' libraries
# are added after it), and Qt's own Chinese texts for the window's standard
# buttons and file dialog.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
