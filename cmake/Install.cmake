# What `cmake --install` puts under the prefix, and the Debian package made
# from it. The program finds its data in ../share/tunewell from its own
# folder, so the standard folders may be moved only together.
include(GNUInstallDirs)
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT CMAKE_INSTALL_DATADIR STREQUAL "share")
  message(FATAL_ERROR "The program looks for its data in ../share/tunewell beside itself: "
                      "CMAKE_INSTALL_BINDIR must stay \"bin\" and CMAKE_INSTALL_DATADIR \"share\"")
endif()
set(TW_DATA_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/tunewell")
# GNUInstallDirs names the documents' folder after the project (Tunewell); the
# package's is the package's name.
set(TW_DOC_INSTALL_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/tunewell")
set(TW_DIST_DIR "${CMAKE_SOURCE_DIR}/dist")
set(TW_APP_ID "io.github.tunewell.Tunewell")

install(TARGETS tunewell tunewell-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Program)
# The demo site stays a development tool: only `--component DemoSite` installs it.
install(TARGETS tunewell-sitesim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT DemoSite EXCLUDE_FROM_ALL)
# With it, the demo site's profile, which points the program at the demo site.
install(FILES "${CMAKE_SOURCE_DIR}/tools/sitesim/oem.const.dat" DESTINATION ${TW_DATA_INSTALL_DIR} COMPONENT DemoSite
        EXCLUDE_FROM_ALL)

install(DIRECTORY "${CMAKE_SOURCE_DIR}/data/" DESTINATION ${TW_DATA_INSTALL_DIR} COMPONENT Program)
install(FILES "${TW_DIST_DIR}/${TW_APP_ID}.desktop" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT Program)
install(FILES "${TW_DIST_DIR}/${TW_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo COMPONENT Program)
install(DIRECTORY "${TW_DIST_DIR}/icons/hicolor" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons COMPONENT Program)
install(FILES "${TW_DIST_DIR}/completion/tunewell-cli"
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT Program)
install(FILES "${TW_DIST_DIR}/debian/copyright" DESTINATION ${TW_DOC_INSTALL_DIR} COMPONENT Program)

# Manual pages, the changelog and the user manual are installed compressed,
# without a time stamp in the gzip header so that two builds give the same
# package.
set(tw_gz_dir "${CMAKE_BINARY_DIR}/dist")
set(tw_gz_files)
foreach(source "${TW_DIST_DIR}/man/tunewell.1" "${TW_DIST_DIR}/man/tunewell-cli.1"
               "${TW_DIST_DIR}/debian/changelog" "${CMAKE_SOURCE_DIR}/docs/manual.md")
  get_filename_component(name "${source}" NAME)
  set(gz "${tw_gz_dir}/${name}.gz")
  add_custom_command(OUTPUT "${gz}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${tw_gz_dir}"
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" "${source}" "${gz}"
    DEPENDS "${source}"
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND tw_gz_files "${gz}")
endforeach()
add_custom_target(tw_dist ALL DEPENDS ${tw_gz_files})
install(FILES "${tw_gz_dir}/tunewell.1.gz" "${tw_gz_dir}/tunewell-cli.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Program)
install(FILES "${tw_gz_dir}/changelog.gz" DESTINATION ${TW_DOC_INSTALL_DIR} COMPONENT Program)
# The manual links its pictures by name, so they lie beside it.
install(FILES "${tw_gz_dir}/manual.md.gz" DESTINATION ${TW_DOC_INSTALL_DIR} COMPONENT Program)
install(DIRECTORY "${CMAKE_SOURCE_DIR}/docs/" DESTINATION ${TW_DOC_INSTALL_DIR} COMPONENT Program
        FILES_MATCHING PATTERN "*.png")

# ---------------------------------------------------------------- the Debian package
# Installing builds nothing: scripts/package builds the programs first, and the
# package test must not rebuild the tree it runs in.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(TW_PACKAGE_MAINTAINER "The Tunewell developers <tunewell@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package (\"Name <address>\")")
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE tw_deb_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT tw_deb_arch)
  set(tw_deb_arch amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tunewell)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Tunewell developers")
set(CPACK_PACKAGE_CONTACT "${TW_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find songs, preview them and keep them as tagged MP3 files")
set(CPACK_PACKAGE_DESCRIPTION
    "Tunewell finds songs on a video site, plays a preview of each and saves its
sound as an MP3 file with title, artist, album and cover tags. It keeps several
downloads going at once, across restarts. The package holds the desktop
program, tunewell, and a command-line tool for scripts, tunewell-cli.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tunewell)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL Program)
set(CPACK_DEBIAN_PACKAGE_NAME tunewell)
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${tw_deb_arch}")
set(CPACK_DEBIAN_FILE_NAME "tunewell_${PROJECT_VERSION}_${tw_deb_arch}.deb")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TW_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/tunewell/tunewell")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The extractor's current release is checked with gpgv and runs on python3
# (the release is a zipapp; python3's zipfile also unpacks the deno runtime).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gpgv, python3")
# Links of other sites go through the external extractor when it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS yt-dlp)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
