# Installation of the shared files and the manual pages, and the Debian
# package made by CPack: quarlodeck_<version>_<arch>.deb.
#
#   cmake --install build --prefix /usr/local
#   cpack --config build/CPackConfig.cmake -G DEB -B out
#
# The programs install themselves (install(TARGETS) in each program's folder);
# tests/package checks the package.

set(QUARLO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quarlodeck)

# The example menu, its text listing, the pause helper its entries call and
# the maintenance screen's help file.
set(QUARLO_EXAMPLE_FILES QUARLO.CFG quarlo-menu.txt pause.sh QUAREDT.HLP)
foreach(name IN LISTS QUARLO_EXAMPLE_FILES)
  set(file ${PROJECT_SOURCE_DIR}/examples/${name})
  if(NOT EXISTS ${file})
    message(STATUS "packaging: examples/${name} missing, not installed")
    continue()
  endif()
  if(name MATCHES "\\.sh$")
    install(PROGRAMS ${file} DESTINATION ${QUARLO_DATA_DIR})
  else()
    install(FILES ${file} DESTINATION ${QUARLO_DATA_DIR})
  endif()
endforeach()

add_subdirectory(${PROJECT_SOURCE_DIR}/man ${CMAKE_BINARY_DIR}/man)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarlodeck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quarlodeck")
set(CPACK_PACKAGE_CONTACT "Quarlodeck maintainers <maintainers@quarlodeck.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen menu launcher for text terminals")
set(CPACK_PACKAGE_DESCRIPTION "Quarlodeck shows a menu of sixteen entries, A to P, on an 80 x 25 text
screen and runs the chosen entry's commands. A maintenance screen edits the
menu file, a report prints a slide-in paper label of it, and a small utility
swaps the two printer ports of the hosted PC the programs run on.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the libraries the programs link (libc6, libstdc++6,
# libgcc-s1, libncursesw6, libtinfo6) with their minimum versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The default printer spooler is lp.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups-client)
include(CPack)
