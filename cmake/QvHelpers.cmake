include(QvUnity)

# Shared target settings for the project's own code.

function(qv_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QV_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS)
  qv_mark_unity(${target})
endfunction()

# What the Windows code of the project is compiled with: Windows 10 APIs,
# wide-character entry points, no min/max macros.
set(QV_WINDOWS_DEFINITIONS _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# qv_add_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One library per source folder; the folder's parent of src/ is the include
# root, so headers are included as "core/base/clock.h".
function(qv_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} ${QV_LIBRARY_TYPE} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  qv_target_defaults(${name})
endfunction()

# qv_add_test(<name> SOURCES ... LIBS ... [VIEWS] [PROPERTIES <ctest properties>])
# A GoogleTest executable run through CTest, one CTest entry per test case.
# The shared main creates a QCoreApplication unless the test links its own.
# VIEWS marks a test that needs the views (also inferred from a test folder
# under tests/ui/ or a view library among LIBS). With QV_BUILD_CORE_TESTS
# off, the other tests stay defined (so their folders' settings still
# apply) but are neither built by default nor registered.
function(qv_add_test name)
  cmake_parse_arguments(ARG "VIEWS" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  set(views ${ARG_VIEWS})
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests/ui(/|$)")
    set(views ON)
  endif()
  foreach(lib IN LISTS ARG_LIBS)
    if(lib MATCHES "^qv_ui_|^qv_[a-z]+_ui(plugin)?$|^Qt6::Quick")
      set(views ON)
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qv_testsupport GTest::gtest GTest::gmock)
  qv_target_defaults(${name})
  if(NOT views AND NOT QV_BUILD_CORE_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARG_PROPERTIES})
endfunction()

# A built-in address that points at the bundled local server unless the
# build names another. The cache keeps only what the builder gave (empty
# by default), so a build folder reconfigured with another local port
# follows the port instead of keeping the address of the first configure.
function(qv_local_address name local_value description)
  set(${name} "" CACHE STRING "${description} (empty: ${local_value}, the bundled local server)")
  if("${${name}}" STREQUAL "")
    set(${name} "${local_value}" PARENT_SCOPE)
  endif()
endfunction()
