# SPDX-License-Identifier: GPL-3.0-or-later
# ionlog_add_tests(<libraries...>): one GoogleTest program per test_*.cpp in the
# calling folder, linked with the given libraries; every test is registered with
# ctest. Files named testlib_*.cpp are the folder's own helpers, compiled once
# and linked into each program; every program links the shared tests/support
# and the sanitizers' suppressions.
function(ionlog_add_tests)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testlib_*.cpp)
  file(RELATIVE_PATH area ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" area "${area}")
  set(common ${area}_testlib)
  if(helpers)
    add_library(${common} OBJECT ${helpers})
    set(scope PUBLIC)
  else()
    add_library(${common} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_link_libraries(${common} ${scope} ${ARGN} ionlog_test_support GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${common} ${scope} ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${common} ${scope}
    IONLOG_SOURCE_DIR="${CMAKE_SOURCE_DIR}" IONLOG_BINARY_DIR="${CMAKE_BINARY_DIR}")
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(target ${area}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${common} ionlog_sanitizer_hooks GTest::gtest_main)
    # Parameterised cases are named by their tables; ctest's names leave out
    # gtest's print of the parameter.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${area})
  endforeach()
endfunction()

# ionlog_library(<name> <deps...>): a static library of
# every .cpp in the calling folder.
function(ionlog_library name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()  # headers only, so far
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# ionlog_windows_resources(<target> <description> [ICON]): the Windows
# resources of a program (data/windows/program.rc.in): the manifest, the
# version information and, with ICON, the program's icon. Nothing elsewhere.
function(ionlog_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(IONLOG_RC_NAME ${target})
  set(IONLOG_RC_FILE ${target}.exe)
  set(IONLOG_RC_DESCRIPTION "${description}")
  set(IONLOG_RC_MANIFEST ${CMAKE_SOURCE_DIR}/data/windows/ionlog.manifest)
  set(depends ${IONLOG_RC_MANIFEST})
  set(IONLOG_RC_ICON "")
  if("ICON" IN_LIST ARGN)
    # The icon's pictures joined into one .ico, as Explorer and the taskbar take it.
    set(ico ${CMAKE_CURRENT_BINARY_DIR}/${target}.ico)
    add_custom_command(OUTPUT ${ico}
      COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/windows/ico.py ${ico} ${IONLOG_ICON_PNGS}
      DEPENDS ${CMAKE_SOURCE_DIR}/scripts/windows/ico.py ${IONLOG_ICON_PNGS} VERBATIM)
    set(IONLOG_RC_ICON "1 ICON \"${ico}\"")
    list(APPEND depends ${ico})
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/data/windows/program.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${depends})
endfunction()

# A fuzz target of one source over one library: ctest replays its committed
# corpus (fuzz/corpus beside the calling CMakeLists.txt) through a plain main in
# every build; with IONLOG_FUZZ (clang) the libFuzzer target NAME is built too.
#   ionlog_add_fuzz_target(NAME SOURCE LIBRARY LABEL)
function(ionlog_add_fuzz_target name source library label)
  add_executable(${name}_replay ${source} ${CMAKE_SOURCE_DIR}/tests/storage/fuzz/replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${library})
  add_test(NAME ${name}_corpus COMMAND ${name}_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus)
  set_tests_properties(${name}_corpus PROPERTIES LABELS ${label})
  if(IONLOG_FUZZ)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${library})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()
