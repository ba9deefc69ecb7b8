# The sources of the system modules and of the programs, listed once for
# both builds: the hosted build makes a library of each module
# (src/*/CMakeLists.txt), the DOS build an object set of each
# (src/realmode/CMakeLists.txt). Absolute paths, so either may use them.
set(QUARLO_SRC ${CMAKE_CURRENT_LIST_DIR})

set(QUARLO_CONFIG_SOURCES ${QUARLO_SRC}/config/config.cpp ${QUARLO_SRC}/config/record.cpp)
set(QUARLO_SCREEN_SOURCES ${QUARLO_SRC}/screen/screen.cpp)
set(QUARLO_WINDOW_SOURCES
  ${QUARLO_SRC}/window/window.cpp ${QUARLO_SRC}/window/frame.cpp ${QUARLO_SRC}/window/text.cpp)
set(QUARLO_ENTRY_SOURCES ${QUARLO_SRC}/entry/form.cpp ${QUARLO_SRC}/entry/help.cpp)
set(QUARLO_MAINT_SOURCES ${QUARLO_SRC}/maint/maint.cpp)
set(QUARLO_MENU_SOURCES ${QUARLO_SRC}/menu/menu.cpp)
set(QUARLO_REPORT_SOURCES ${QUARLO_SRC}/report/report.cpp)

# The part of hosted DOS that is the system's own code, compiled into both
# platforms: the text-mode rule and path splitting.
set(QUARLO_DOS_SHARED_SOURCES
  ${QUARLO_SRC}/platform/dos/textrule.cpp ${QUARLO_SRC}/platform/dos/textmode.cpp ${QUARLO_SRC}/platform/dos/paths.cpp)

# The programs' help texts, one file for each platform.
set(QUARLO_CLI_HOSTED_SOURCES ${QUARLO_SRC}/cli/hosted_help.cpp)
set(QUARLO_CLI_DOS_SOURCES ${QUARLO_SRC}/cli/dos_help.cpp)

# The programs' own sources. The menu's two builds differ only in which
# files are linked: the full build's windowed exit question and F9, or the
# plain build's stand-ins.
set(QUARLO_MENU_FULL_BUILD_SOURCES
  ${QUARLO_SRC}/menu/full_build.cpp ${QUARLO_SRC}/menu/full_exit.cpp
  ${QUARLO_SRC}/menu/full_update.cpp)
set(QUARLO_MENU_FULL_SOURCES ${QUARLO_SRC}/menu/main.cpp ${QUARLO_MENU_FULL_BUILD_SOURCES})
set(QUARLO_MENU_PLAIN_BUILD_SOURCES
  ${QUARLO_SRC}/menu/plain_build.cpp ${QUARLO_SRC}/menu/plain_exit.cpp
  ${QUARLO_SRC}/menu/plain_update.cpp)
set(QUARLO_MENU_PLAIN_SOURCES ${QUARLO_SRC}/menu/main.cpp ${QUARLO_MENU_PLAIN_BUILD_SOURCES})
set(QUAREDT_SOURCES ${QUARLO_SRC}/maint/quaredt.cpp)
set(QUARLBL_SOURCES ${QUARLO_SRC}/report/main.cpp)
set(PORTSWAP_SOURCES ${QUARLO_SRC}/portswap/main.cpp)
