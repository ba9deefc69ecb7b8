# The version of every build: the newest entry of the package changelog, so
# that it is written in one place. Both builds define QUARLODECK_VERSION for
# the programs' --version answer.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog QUARLO_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QUARLO_CHANGELOG_TOP MATCHES "^quarlodeck \\(([0-9]+\\.[0-9]+\\.[0-9]+)\\)")
  message(FATAL_ERROR "debian/changelog: the first line names no version")
endif()
set(QUARLODECK_VERSION ${CMAKE_MATCH_1})
