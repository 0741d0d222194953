# Helpers shared by every folder of the build.
#
# Headers: every public header is reached as <tarvello/FOLDER/NAME.h>, in the
# build tree and after installation alike. In the build tree the folder
# build/include/tarvello is a link to the source root; generated headers
# (export macros) go to build/gen/include/tarvello/FOLDER/.

set(TARVELLO_INCLUDE_LINK ${CMAKE_BINARY_DIR}/include)
set(TARVELLO_GEN_INCLUDE ${CMAKE_BINARY_DIR}/gen/include)
file(MAKE_DIRECTORY ${TARVELLO_INCLUDE_LINK} ${TARVELLO_GEN_INCLUDE}/tarvello)
if(NOT EXISTS ${TARVELLO_INCLUDE_LINK}/tarvello)
  file(CREATE_LINK ${CMAKE_SOURCE_DIR} ${TARVELLO_INCLUDE_LINK}/tarvello SYMBOLIC)
endif()

# The real index and data files of other programs that tests, benchmarks and
# fuzz seed corpora read in place; they are not part of this repository. The
# environment's TARVELLO_SAMPLES_DIR, when set, is the default.
if(DEFINED ENV{TARVELLO_SAMPLES_DIR} AND NOT "$ENV{TARVELLO_SAMPLES_DIR}" STREQUAL "")
  set(samples_default "$ENV{TARVELLO_SAMPLES_DIR}")
else()
  set(samples_default "${CMAKE_SOURCE_DIR}/../shared/samples")
endif()
set(TARVELLO_SAMPLES_DIR "${samples_default}" CACHE PATH
  "Directory of the sample index and data files written by other programs")
get_filename_component(TARVELLO_SAMPLES_DIR "${TARVELLO_SAMPLES_DIR}" ABSOLUTE)
file(GLOB samples_entries "${TARVELLO_SAMPLES_DIR}/*")
if(NOT IS_DIRECTORY "${TARVELLO_SAMPLES_DIR}" OR NOT samples_entries)
  message(STATUS "Sample files not found at ${TARVELLO_SAMPLES_DIR}: the tests that read them will be skipped "
                 "(configure with -DTARVELLO_SAMPLES_DIR=DIR)")
endif()
# The exit code of a test script that skips for want of the sample files.
set(TARVELLO_SKIP_CODE 77)
set_property(GLOBAL PROPERTY TARVELLO_PACKAGE_DEPS "")

include(GenerateExportHeader)

# tarvello_sanitize(LIST): compiles and links everything after it with
# -fsanitize=LIST; undefined behaviour stops the program at the first report,
# so that a test fails on it.
macro(tarvello_sanitize list)
  if(NOT "${list}" STREQUAL "")
    add_compile_options(-fsanitize=${list} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${list})
    message(STATUS "Sanitizers: ${list}")
  endif()
endmacro()

# tarvello_library(TARGET
#   FOLDER dir                  source folder, also the install folder of the headers
#   [OUTPUT_NAME name]          file name of the library (default: TARGET)
#   [EXPORT_BASE BASE]          export macro BASE_EXPORT in <tarvello/FOLDER/base_export.h>
#                               (default: upper-case TARGET); the X variants pass the
#                               base of the library they are built from
#   [DESCRIPTION text]
#   SOURCES ...  [HEADERS ...]  HEADERS are installed (paths relative to FOLDER)
#   [PUBLIC_LINK ...] [PRIVATE_LINK ...] [DEFINITIONS ...]
#   [PKG_REQUIRES ...] [PKG_REQUIRES_PRIVATE ...] [PKG_LIBS_PRIVATE ...]
#   [PKG_CFLAGS ...])           PKG_CFLAGS: more flags for the users' Cflags
#
# Builds a shared library with hidden visibility, the alias Tarvello::TARGET,
# installs it into the export set of the CMake package and writes
# tarvello-TARGET.pc.
function(tarvello_library target)
  cmake_parse_arguments(A "" "FOLDER;OUTPUT_NAME;EXPORT_BASE;DESCRIPTION"
    "SOURCES;HEADERS;PUBLIC_LINK;PRIVATE_LINK;DEFINITIONS;PKG_REQUIRES;PKG_REQUIRES_PRIVATE;PKG_LIBS_PRIVATE;PKG_CFLAGS" ${ARGN})
  if(NOT A_OUTPUT_NAME)
    set(A_OUTPUT_NAME ${target})
  endif()
  if(NOT A_EXPORT_BASE)
    string(TOUPPER ${target} A_EXPORT_BASE)
  endif()
  string(TOLOWER ${A_EXPORT_BASE} base_lower)
  add_library(${target} SHARED ${A_SOURCES})
  add_library(Tarvello::${target} ALIAS ${target})
  set_property(GLOBAL PROPERTY TARVELLO_HAS_TARGETS ON)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${A_OUTPUT_NAME}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    DEFINE_SYMBOL ${A_EXPORT_BASE}_BUILDING
    EXPORT_NAME ${target})
  set(export_header ${TARVELLO_GEN_INCLUDE}/tarvello/${A_FOLDER}/${base_lower}_export.h)
  get_property(done GLOBAL PROPERTY TARVELLO_EXPORT_HEADER_${A_EXPORT_BASE})
  if(NOT done)
    generate_export_header(${target} BASE_NAME ${A_EXPORT_BASE} EXPORT_FILE_NAME ${export_header})
    set_property(GLOBAL PROPERTY TARVELLO_EXPORT_HEADER_${A_EXPORT_BASE} ON)
    install(FILES ${export_header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvello/${A_FOLDER})
  endif()
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${TARVELLO_INCLUDE_LINK}>
    $<BUILD_INTERFACE:${TARVELLO_GEN_INCLUDE}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  if(A_PUBLIC_LINK)
    target_link_libraries(${target} PUBLIC ${A_PUBLIC_LINK})
  endif()
  # Qt is built with reduced relocations: a program that uses Qt must be
  # position-independent (-fPIC, not the default -fPIE), else Qt's class data
  # is copied into it and qobject_cast fails on the library's widgets. Qt's
  # CMake targets say so, its pkg-config files do not: ours carry it for
  # every library built on Qt, whose objects meet the program's.
  set(pc_cflags "-I\${includedir}")
  if("${A_PKG_REQUIRES};${A_PKG_REQUIRES_PRIVATE}" MATCHES "(^|;)Qt6")
    target_compile_options(${target} INTERFACE -fPIC)
    string(APPEND pc_cflags " -fPIC")
  endif()
  if(A_PRIVATE_LINK)
    target_link_libraries(${target} PRIVATE ${A_PRIVATE_LINK})
  endif()
  if(A_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${A_DEFINITIONS})
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  install(TARGETS ${target} EXPORT TarvelloTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(h ${A_HEADERS})
    get_filename_component(sub ${h} DIRECTORY)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${h}
      DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvello/${A_FOLDER}/${sub})
  endforeach()

  # pkg-config file
  if(NOT A_DESCRIPTION)
    set(A_DESCRIPTION "Tarvello ${target}")
  endif()
  list(JOIN A_PKG_REQUIRES " " pc_requires)
  list(JOIN A_PKG_REQUIRES_PRIVATE " " pc_requires_private)
  list(JOIN A_PKG_LIBS_PRIVATE " " pc_libs_private)
  list(JOIN A_PKG_CFLAGS " " pc_more_cflags)
  if(pc_more_cflags)
    string(APPEND pc_cflags " ${pc_more_cflags}")
  endif()
  set(pc ${CMAKE_BINARY_DIR}/pkgconfig/tarvello-${target}.pc)
  # The prefix is found from the .pc file's own place, so that an install
  # with `cmake --install --prefix P` works from P as well.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH pc_up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
    string(REGEX REPLACE "/$" "" pc_up "${pc_up}")
    set(pc_prefix "\${pcfiledir}/${pc_up}")
  endif()
  file(GENERATE OUTPUT ${pc} CONTENT
"prefix=${pc_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: tarvello-${target}
Description: ${A_DESCRIPTION}
Version: ${PROJECT_VERSION}
Requires: ${pc_requires}
Requires.private: ${pc_requires_private}
Cflags: ${pc_cflags}
Libs: -L\${libdir} -l${A_OUTPUT_NAME}
Libs.private: ${pc_libs_private}
")
  install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# The warnings of every test program and test helper: -Wall -Wextra, errors
# with TARVELLO_WERROR (as CI builds them).
function(tarvello_test_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${TARVELLO_WERROR}>:-Werror>)
endfunction()

# tarvello_test(TARGET SOURCES ... LINK ...)
# One GoogleTest program per subsystem; every case becomes a CTest test.
# Tests run without a display (offscreen Qt), with their own Windows directory
# unless they set one, and know where the sample files are.
set(TARVELLO_TEST_BASE_ENVIRONMENT QT_QPA_PLATFORM=offscreen TARVELLO_SAMPLES_DIR=${TARVELLO_SAMPLES_DIR})
function(tarvello_test target)
  if(NOT TARVELLO_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LINK;ENVIRONMENT" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LINK} GTest::gtest GTest::gtest_main GTest::gmock)
  tarvello_test_warnings(${target})
  target_compile_definitions(${target} PRIVATE
    TARVELLO_SAMPLES_DIR="${TARVELLO_SAMPLES_DIR}"
    TARVELLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TARVELLO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${target}
    TEST_LIST ${target}_TESTS
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${A_TIMEOUT})
  set_property(TARGET ${target} PROPERTY TARVELLO_TEST_ENVIRONMENT ${A_ENVIRONMENT})
  _tarvello_test_environment(${target}_TESTS ${TARVELLO_TEST_BASE_ENVIRONMENT} ${A_ENVIRONMENT})
endfunction()

# Gives every test that gtest_discover_tests lists in LIST_VAR the
# environment NAME=VALUE... The tests are known only when ctest runs, and a
# list handed to gtest_discover_tests' PROPERTIES would be split into
# property names, so a file that ctest reads after the discovered tests
# sets the whole list.
function(_tarvello_test_environment list_var)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${list_var}_environment.cmake")
  set(env "${ARGN}")
  file(WRITE "${file}"
    "if(DEFINED ${list_var})\n"
    "  set_tests_properties(\${${list_var}} PROPERTIES ENVIRONMENT \"${env}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# Runs the tests of TARGET (made with tarvello_test) once more, named
# "server.<test>", against the private database server that the fixture
# "pgserver" starts for the whole run and stops at its end (even when tests
# fail); TARVELLO_TEST_PG_DIRFILE tells the tests where it is.
set(TARVELLO_PG_DIRFILE ${CMAKE_BINARY_DIR}/pg-test-server.dir)
function(tarvello_server_tests target)
  if(NOT TARVELLO_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  get_property(have GLOBAL PROPERTY TARVELLO_PG_FIXTURE)
  if(NOT have)
    set_property(GLOBAL PROPERTY TARVELLO_PG_FIXTURE ON)
    add_test(NAME pgserver.start
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/pg-test-server fixture-start ${TARVELLO_PG_DIRFILE})
    add_test(NAME pgserver.stop
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/pg-test-server fixture-stop ${TARVELLO_PG_DIRFILE})
    set_tests_properties(pgserver.start PROPERTIES FIXTURES_SETUP pgserver TIMEOUT 120)
    set_tests_properties(pgserver.stop PROPERTIES FIXTURES_CLEANUP pgserver TIMEOUT 120)
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "server."
    TEST_LIST ${target}_SERVER_TESTS
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${A_TIMEOUT}
               FIXTURES_REQUIRED pgserver)
  get_property(env TARGET ${target} PROPERTY TARVELLO_TEST_ENVIRONMENT)
  _tarvello_test_environment(${target}_SERVER_TESTS ${TARVELLO_TEST_BASE_ENVIRONMENT}
    TARVELLO_TEST_PG_DIRFILE=${TARVELLO_PG_DIRFILE} ${env})
endfunction()

# Adds every direct subfolder of PARENT that has a CMakeLists.txt.
function(tarvello_add_subfolders parent)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${parent}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Remembers a find_dependency() line for the installed CMake package.
function(tarvello_package_dependency line)
  set_property(GLOBAL APPEND PROPERTY TARVELLO_PACKAGE_DEPS "${line}")
endfunction()

function(tarvello_install_package)
  get_property(deps GLOBAL PROPERTY TARVELLO_PACKAGE_DEPS)
  list(REMOVE_DUPLICATES deps)
  list(JOIN deps "\n" TARVELLO_FIND_DEPENDENCIES)
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/TarvelloConfig.cmake.in
    ${CMAKE_BINARY_DIR}/TarvelloConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvello)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/TarvelloConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/TarvelloConfig.cmake ${CMAKE_BINARY_DIR}/TarvelloConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvello)
  get_property(has_targets GLOBAL PROPERTY TARVELLO_HAS_TARGETS)
  if(has_targets)
    install(EXPORT TarvelloTargets NAMESPACE Tarvello::
      DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvello)
  endif()
endfunction()
