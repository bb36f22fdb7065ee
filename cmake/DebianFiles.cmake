# SPDX-License-Identifier: GPL-3.0-or-later
# What a Debian package carries beside the programs: the copyright file, the
# changelog made from NEWS.md, and a manual page for each program made from
# its --help by help2man.
set(doc ${CMAKE_INSTALL_DATADIR}/doc/ionlog)
configure_file(${CMAKE_SOURCE_DIR}/data/debian/copyright ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright DESTINATION ${doc})

set(changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -DNEWS=${CMAKE_SOURCE_DIR}/NEWS.md -DOUT=${changelog}
          -DPACKAGE=ionlog -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${IONLOG_CONTACT}
          -P ${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/NEWS.md ${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake
  COMMENT "Debian changelog from NEWS.md" VERBATIM)
add_custom_target(ionlog_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${doc})

# help2man runs the programs, so only where they run.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN OR CMAKE_CROSSCOMPILING)
  message(STATUS "No manual pages: help2man not found, or the programs do not run here")
  return()
endif()
set(ionlog_manual_name "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
set(ionlog-cli_manual_name "the ionlog data logger without a window")
set(ionlog-sim_manual_name "a simulated ion meter on a pseudo-terminal")
set(programs ionlog-cli ionlog-sim)
if(IONLOG_GUI)
  list(APPEND programs ionlog)
endif()
set(pages)
foreach(program IN LISTS programs)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${HELP2MAN} --no-info --section=1 "--name=${${program}_manual_name}"
            --output=${page} $<TARGET_FILE:${program}>
    COMMAND gzip -9nf ${page}
    DEPENDS ${program}
    COMMENT "Manual page of ${program}" VERBATIM)
  list(APPEND pages ${page}.gz)
endforeach()
add_custom_target(ionlog_manual_pages ALL DEPENDS ${pages})
install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
