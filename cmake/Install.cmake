# Installation of the shared files (the programs install themselves, with
# install(TARGETS) in each program's folder; man/ installs the manual pages):
#
#   cmake --install build --prefix ~/.local
#
# The Debian package (debian/, dpkg-buildpackage) installs the same files and
# adds the licence and the changelog itself.

set(QUARLO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quarlodeck)

# The example menu, its text listing, the pause helper its entries call and
# the maintenance screen's help file.
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/QUARLO.CFG
  ${PROJECT_SOURCE_DIR}/examples/quarlo-menu.txt
  ${PROJECT_SOURCE_DIR}/examples/QUAREDT.HLP
  DESTINATION ${QUARLO_DATA_DIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/pause.sh DESTINATION ${QUARLO_DATA_DIR})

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
