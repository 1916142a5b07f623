# Installation beyond the executables (each folder installs its own) and the Debian package.
#   cmake --install build/release --prefix /usr/local   brenvik, brenvik-report, man pages, recipes
#   cpack --config build/release/CPackConfig.cmake      build/release/brenvik_<version>_<arch>.deb
#   scripts/package.sh                                  the same, from a hardened build, in dist/
include(GNUInstallDirs)

# Man pages go in compressed, as Debian ships them; -n keeps the archive free of time stamps.
set(brenvik_man_pages brenvik.1 brenvik-report.1)
set(brenvik_compressed_man_pages)
foreach(page IN LISTS brenvik_man_pages)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/man/${page})
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n -c '${source}' > '${compressed}'"
    DEPENDS ${source}
    VERBATIM)
  list(APPEND brenvik_compressed_man_pages ${compressed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${brenvik_compressed_man_pages})
install(FILES ${brenvik_compressed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The recipes for running shards on Kubernetes, over ssh with GNU parallel, and on Slurm.
# Modes are set here rather than copied from the checkout, whose modes follow the umask of
# whoever cloned it; the scripts stay executable.
set(brenvik_readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(brenvik_executable ${brenvik_readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/deploy/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/deploy
        FILE_PERMISSIONS ${brenvik_readable}
        DIRECTORY_PERMISSIONS ${brenvik_executable}
        PATTERN "*.sh" PERMISSIONS ${brenvik_executable}
        PATTERN "*.sbatch" PERMISSIONS ${brenvik_executable})

# The Debian package. Everything in it is fixed by the commit it is built from: file times come
# from SOURCE_DATE_EPOCH (the last commit's time unless set; see cmake/PackagingRun.cmake.in), the
# man pages and the changelog are compressed without time stamps, and the package build
# (CMakePresets.json, "package") keeps the build's paths out of the binaries.
set(BRENVIK_MAINTAINER "brenvik maintainers <maintainers@brenvik.invalid>"
    CACHE STRING "The Debian package's Maintainer: a role address, never a person's")
set(BRENVIK_DEBIAN_REVISION 1 CACHE STRING "The Debian revision of the package's version")

# /usr/share/doc/brenvik/copyright, changelog.Debian.gz and lintian's overrides go into the
# package only: they describe the package, not an installation under another prefix.
set(brenvik_debian_dir ${CMAKE_CURRENT_BINARY_DIR}/debian)
set(brenvik_debian_docs ${brenvik_debian_dir}/doc)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright.in ${brenvik_debian_docs}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog.in ${brenvik_debian_dir}/changelog @ONLY)
add_custom_command(
  OUTPUT ${brenvik_debian_docs}/changelog.Debian.gz
  COMMAND sh -c "gzip -9n -c '${brenvik_debian_dir}/changelog' > '${brenvik_debian_docs}/changelog.Debian.gz'"
  DEPENDS ${brenvik_debian_dir}/changelog
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${brenvik_debian_docs}/changelog.Debian.gz)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/lintian-overrides
               ${brenvik_debian_dir}/lintian/brenvik COPYONLY)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALLED_DIRECTORIES
    ${brenvik_debian_docs} ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}
    ${brenvik_debian_dir}/lintian ${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides)
# Read by cpack when it runs: the package's time stamp.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/PackagingRun.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/PackagingRun.cmake @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brenvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${BRENVIK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRENVIK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${BRENVIK_DEBIAN_REVISION})
# The summary is the description's first line; every line of it stays within 80 characters.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "parameter sweep of two trading strategies over USDT perpetual swaps")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "brenvik downloads recent candles of every live USDT-settled perpetual swap\n\
from the exchange's public market-data API, simulates a long-only and a\n\
short-only RSI/MACD strategy at eight thresholds on seven bar sizes, and\n\
writes one JSON line per result. Several copies can split a sweep into\n\
shards. brenvik-report joins the shards and prints the grid of results, the\n\
best instruments and the failed downloads as text, CSV, Markdown, JSON or an\n\
HTML page.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/PackagingRun.cmake)
# The shared libraries' packages are read off the binaries where dpkg-dev is installed.
find_program(BRENVIK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(BRENVIK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libstdc++6, libgcc-s1, libcurl4, libisal2, libboost-json1.81.0")
endif()
include(CPack)
