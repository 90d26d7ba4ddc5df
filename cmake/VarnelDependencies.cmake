# Third-party packages, all from Debian 12.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(simdjson 3 REQUIRED)
find_package(Boost 1.81 CONFIG REQUIRED COMPONENTS url)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)

if(VARNEL_BUILD_TESTS OR VARNEL_FUZZ)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

if(VARNEL_BUILD_BENCH AND NOT VARNEL_FUZZ AND NOT VARNEL_SANITIZE)
  find_package(benchmark REQUIRED)
endif()

if(VARNEL_BUILD_APP)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg Network DBus Test)
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
  pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
endif()

# A GoogleTest executable registered with CTest, one CTest entry per test case (per program when
# it has several labels).
#   varnel_add_gtest(<name> LABELS <labels...> SOURCES <files...> LIBS <targets...>)
# Test programs labelled "tsan" are collected into the target `tsan_tests`, so the ThreadSanitizer
# build compiles only them.
function(varnel_note_tsan_target name)
  if("tsan" IN_LIST ARGN)
    set_property(GLOBAL APPEND PROPERTY VARNEL_TSAN_TARGETS ${name})
  endif()
endfunction()

function(varnel_add_gtest name)
  cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  varnel_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  varnel_note_tsan_target(${name} ${ARG_LABELS})
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    # Test discovery cannot pass a list of labels on; such programs run as one CTest entry.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 600)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
  endif()
endfunction()
