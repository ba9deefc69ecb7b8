# The hardening flags of Debian's build tools (dpkg-buildflags, every
# hardening feature on): fortified C library calls, stack protector and
# clash protection, control-flow protection, read-only relocations bound at
# start. Only the hardening flags are taken; optimisation and debug
# information stay the build type's. Left out of the sanitizer build, and
# fortification of the unoptimised Debug build (it needs optimisation).
# Sets QUARLO_HARDENING_COMPILE and QUARLO_HARDENING_LINK; src/ applies them
# to the programs and their modules.
option(QUARLO_HARDENING "Build with the distribution's hardening flags" ON)
find_program(QUARLO_DPKG_BUILDFLAGS dpkg-buildflags)
set(QUARLO_HARDENING_COMPILE "")
set(QUARLO_HARDENING_LINK "")
if(QUARLO_HARDENING AND NOT QUARLO_SANITIZE AND QUARLO_DPKG_BUILDFLAGS)
  set(hardening_compile "")
  set(hardening_link "")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${QUARLO_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      continue()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag ${flags})
      if(flag MATCHES "^-D_FORTIFY_SOURCE")
        if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
          list(APPEND hardening_compile ${flag})
        endif()
      elseif(flag MATCHES "^-f(stack-protector|stack-clash-protection|cf-protection)"
             OR flag MATCHES "^-Werror=format-security$")
        list(APPEND hardening_compile ${flag})
      elseif(flag MATCHES "^-Wl,-z,")
        list(APPEND hardening_link ${flag})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES hardening_compile)
  list(REMOVE_DUPLICATES hardening_link)
  set(QUARLO_HARDENING_COMPILE ${hardening_compile})
  set(QUARLO_HARDENING_LINK ${hardening_link})
  message(STATUS "Hardening: ${hardening_compile} ${hardening_link}")
endif()

# A lean runtime for the programs: the C++ runtime linked in statically and
# only the sections used kept (no libstdc++ pages to map at start), and no
# shared library loaded that nothing calls. Not in the sanitizer build.
option(QUARLO_LEAN "Link the C++ runtime statically, drop unused sections" ON)
set(QUARLO_LEAN_COMPILE "")
set(QUARLO_LEAN_LINK "")
if(QUARLO_LEAN AND NOT QUARLO_SANITIZE)
  set(QUARLO_LEAN_COMPILE -ffunction-sections -fdata-sections)
  set(QUARLO_LEAN_LINK -static-libstdc++ -static-libgcc -Wl,--gc-sections -Wl,--as-needed)
endif()
