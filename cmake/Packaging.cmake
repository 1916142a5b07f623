# Installation beyond the executables (each folder installs its own) and the Debian package.
#   cmake --install build/release --prefix /usr/local   brenvik, brenvik-report, man pages, recipes
#   cpack --config build/release/CPackConfig.cmake      build/release/brenvik_<version>_<arch>.deb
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
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/deploy/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/deploy
        USE_SOURCE_PERMISSIONS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brenvik)
set(CPACK_PACKAGE_CONTACT "brenvik maintainers <brenvik@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "parameter sweep of two trading strategies over USDT perpetual swaps")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "brenvik downloads recent candles of the exchange's live USDT-settled perpetual swaps\n\
from its public market-data API, simulates a long-only and a short-only RSI/MACD strategy at\n\
eight thresholds on seven bar sizes, and writes one JSON line per result. Several copies can\n\
split a sweep into shards. brenvik-report joins the shards and prints the grid of results,\n\
the best instruments and the failed downloads as text, CSV, Markdown, JSON or an HTML page.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
# The shared libraries' packages are read off the binaries where dpkg-dev is installed.
find_program(BRENVIK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(BRENVIK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libstdc++6, libgcc-s1, libcurl4, libisal2, libboost-json1.81.0")
endif()
include(CPack)
