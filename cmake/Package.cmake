# SPDX-License-Identifier: GPL-3.0-or-later
# Install rules and the Debian package (bash scripts/package.sh).
include(GNUInstallDirs)

install(TARGETS ionlog-cli ionlog-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(IONLOG_GUI)
  install(TARGETS ionlog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/data/ionlog.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/ionlog.svg DESTINATION ${icons}/scalable/apps)
  foreach(png IN LISTS IONLOG_ICON_PNGS)
    string(REGEX MATCH "([0-9]+)\\.png$" size_match ${png})
    set(size ${CMAKE_MATCH_1})
    install(FILES ${png} DESTINATION ${icons}/${size}x${size}/apps RENAME ionlog.png)
  endforeach()
endif()

# The gatherer and the web view as services, disabled until configured (docs/central.md).
if(IONLOG_GATHER)
  install(FILES ${CMAKE_SOURCE_DIR}/data/systemd/ionlog-gather.service
                ${CMAKE_SOURCE_DIR}/data/systemd/ionlog-serve.service
          DESTINATION lib/systemd/system)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ionlog)
set(CPACK_PACKAGE_CONTACT "${IONLOG_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "data logger for a laboratory ion meter")
# One line of the package's description each, at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "ionlog collects measurements from a laboratory ion meter over a serial line,"
  "keeps them in dBase III data files, shows them in a grid where the operator"
  "adds remarks, plots them, and exports them as text or an XML spreadsheet."
  "ionlog-cli does the same without a window; ionlog-sim is a simulated meter.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The dependencies are read from the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NOT WIN32)
  include(cmake/DebianFiles.cmake)
endif()
include(CPack)
