# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the package's changelog.gz in Debian's format from NEWS.md: one entry
# per "## VERSION (YYYY-MM-DD)" section, its "* " items as the entry's lines.
#   cmake -DNEWS=NEWS.md -DOUT=changelog.gz -DPACKAGE=ionlog -DVERSION=0.1.0
#         -DMAINTAINER="Name <address>" -P DebianChangelog.cmake
# Fails when the newest entry is not VERSION, so that a release cannot be
# packaged without its news.
file(STRINGS "${NEWS}" lines ENCODING UTF-8)
set(text "")
set(newest "")
set(entry_open FALSE)
macro(close_entry)
  if(entry_open)
    string(APPEND text "\n -- ${MAINTAINER}  ${entry_date}\n\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][^ ]*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
    close_entry()
    set(version "${CMAKE_MATCH_1}")
    if(newest STREQUAL "")
      set(newest "${version}")
    endif()
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} 12:00"
                    OUTPUT_VARIABLE entry_date OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND text "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(entry_open TRUE)
  elseif(entry_open AND line MATCHES "^\\* (.*)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(entry_open AND line MATCHES "^  +(.*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
close_entry()
if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "${NEWS}: the newest entry is '${newest}', not the version ${VERSION}")
endif()
string(REGEX REPLACE "\n\n$" "\n" text "${text}")
file(WRITE "${OUT}.txt" "${text}")
execute_process(COMMAND gzip -9nf "${OUT}.txt" COMMAND_ERROR_IS_FATAL ANY)
file(RENAME "${OUT}.txt.gz" "${OUT}")
