# Shared build helpers.

# korvath_folder_<name> is true when folder <name> (src/<name>, tools/<name>,
# tests/<name>) takes part in this build: all of them unless KORVATH_FOLDERS
# names a subset. Lets one folder be worked on while another is mid-change.
foreach(folder common ui device_link devices profiles macros input panels update windows controls app emulator probe
    audio_record audio)
  if(NOT KORVATH_FOLDERS OR folder IN_LIST KORVATH_FOLDERS)
    set(korvath_folder_${folder} TRUE)
  else()
    set(korvath_folder_${folder} FALSE)
  endif()
endforeach()

# korvath_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library of our own code, with warnings on and src/ as include root.
function(korvath_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${KORVATH_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# korvath_test(<name> LABEL unit|integration|ui|x11 SOURCES ... LIBS ... [QT])
# One GoogleTest program; its tests are registered with CTest under LABEL.
# QT: the program runs inside a QApplication (offscreen unless told otherwise).
function(korvath_test name)
  cmake_parse_arguments(ARG "QT" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KORVATH_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} korvath_test_main_qt GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "KORVATH_DATA_DIR=${CMAKE_BINARY_DIR}/bin;KORVATH_SOURCE_DIR=${CMAKE_SOURCE_DIR};KORVATH_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()

# The udev rule is installed where udev reads rules: pkg-config's udevdir
# (package udev), /lib/udev when that is unknown. The programs name the
# installed rule (KORVATH_UDEV_RULE) when a device cannot be opened.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_get_variable(KORVATH_PKG_UDEVDIR udev udevdir)
endif()
if(NOT KORVATH_PKG_UDEVDIR)
  set(KORVATH_PKG_UDEVDIR /lib/udev)
endif()
set(KORVATH_UDEV_RULES_DIR ${KORVATH_PKG_UDEVDIR}/rules.d CACHE PATH "Where the udev rule is installed")
set(KORVATH_UDEV_RULE ${KORVATH_UDEV_RULES_DIR}/70-korvath.rules)
