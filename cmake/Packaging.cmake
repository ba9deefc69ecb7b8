# Installation of the shared files, and the Debian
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
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/QUARLO.CFG
  ${PROJECT_SOURCE_DIR}/examples/quarlo-menu.txt
  ${PROJECT_SOURCE_DIR}/examples/QUAREDT.HLP
  DESTINATION ${QUARLO_DATA_DIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/pause.sh DESTINATION ${QUARLO_DATA_DIR})

# The licence and the changelog, where Debian's tools look for them.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QUARLO_LICENSE)
string(STRIP "${QUARLO_LICENSE}" QUARLO_LICENSE)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright
  @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
find_program(QUARLO_GZIP_DOC gzip)
if(QUARLO_GZIP_DOC)
  set(changelog_gz ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${QUARLO_GZIP_DOC} -9 -n -c ${PROJECT_SOURCE_DIR}/cmake/debian/changelog > ${changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog VERBATIM)
  add_custom_target(quarlo_changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The installed programs carry no compiler identification (.comment).
find_program(QUARLO_OBJCOPY objcopy)
if(QUARLO_OBJCOPY)
  install(CODE "
    foreach(program portswap quarcfg quaredt quarlbl quarlo quarlo-plain)
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
      if(EXISTS \"\${file}\")
        execute_process(COMMAND ${QUARLO_OBJCOPY} --remove-section=.comment \"\${file}\"
                        RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR \"objcopy failed on \${file}\")
        endif()
      endif()
    endforeach()")
endif()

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
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the libraries the programs link (libc6) with their
# minimum versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The default printer spooler is lp.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups-client)
# "ninja package_source": the sources without build trees or history.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/build[^/]*/" "/[.]cache/")
include(CPack)
