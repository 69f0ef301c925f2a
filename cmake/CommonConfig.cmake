# One place for the language standard, warnings and Qt defines of every target.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# The program folder of a build: executables with data/ copied beside them.
set(TW_BIN_DIR "${CMAKE_BINARY_DIR}/bin")
# Test executables live apart so that no test sees the program's const.dat.
set(TW_TEST_BIN_DIR "${CMAKE_BINARY_DIR}/tests/bin")

add_library(tw_common INTERFACE)
# A class with virtual functions deletes through its base; an override with
# another signature hides the base's instead of overriding it; a local never
# hides a member or an outer name; a C cast would reinterpret where a named
# cast refuses.
target_compile_options(tw_common INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
  -Wnon-virtual-dtor -Woverloaded-virtual -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
if(TW_WERROR)
  target_compile_options(tw_common INTERFACE -Werror)
endif()
if(TW_ASAN)
  target_compile_options(tw_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(tw_common INTERFACE -fsanitize=address,undefined)
endif()
if(TW_TSAN)
  if(TW_ASAN)
    message(FATAL_ERROR "TW_TSAN and TW_ASAN cannot be combined")
  endif()
  # A target that sets TW_NO_TSAN is built plain (see tools/sitesim).
  set(tw_tsan "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:TW_NO_TSAN>>>:-fsanitize=thread>")
  target_compile_options(tw_common INTERFACE ${tw_tsan} -fno-omit-frame-pointer)
  target_link_options(tw_common INTERFACE ${tw_tsan})
endif()
# Text crosses between bytes and QString only where the code names the
# encoding. The tests still build strings from plain literals: a target whose
# TW_ASCII_CASTS is set (every target under tests/) keeps that conversion.
define_property(TARGET PROPERTY TW_ASCII_CASTS INITIALIZE_FROM_VARIABLE TW_ASCII_CASTS)
target_compile_definitions(tw_common INTERFACE
  QT_NO_URL_CAST_FROM_STRING
  QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_UP_TO=0x060400
  QT_NO_CAST_TO_ASCII
  $<$<NOT:$<BOOL:$<TARGET_PROPERTY:TW_ASCII_CASTS>>>:QT_NO_CAST_FROM_ASCII>)

# tw_add_test(NAME [GUI [OWN_DISPLAY]] SOURCES... LIBS... LABELS...): one Qt Test
# executable per unit, run by ctest. OWN_DISPLAY gives a test that checks the
# keyboard focus an X server of its own, away from the windows of parallel tests.
#
# Every test carries one or more of the tiers `ctest -L` picks by:
#   site  starts tunewell-sitesim (LABELS site)
#   gui   shows windows on an X display (given by GUI)
#   slow  runs for more than about twenty seconds on an idle machine (LABELS slow)
#   unit  needs none of these (given when no other tier is)
# "package" and "soak" name the two whole-program checks of .ci/run.
set(TW_TEST_LABELS site slow package soak)
function(tw_add_test name)
  cmake_parse_arguments(T "GUI;OWN_DISPLAY" "" "SOURCES;LIBS;LABELS" ${ARGN})
  foreach(label ${T_LABELS})
    if(NOT label IN_LIST TW_TEST_LABELS)
      message(FATAL_ERROR "${name}: unknown test label \"${label}\" (known: ${TW_TEST_LABELS})")
    endif()
  endforeach()
  set(labels ${T_LABELS})
  if(T_GUI)
    list(APPEND labels gui)
  endif()
  if(NOT labels MATCHES "(^|;)(site|gui|slow)(;|$)")
    list(APPEND labels unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tw_common tw_test_support Qt6::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${TW_TEST_BIN_DIR}")
  if(T_OWN_DISPLAY)
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/own-display.sh $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set(env "TW_BIN_DIR=${TW_BIN_DIR}" "TW_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(NOT T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  else()
    # Embedded web pages run as root in CI and without a GPU.
    list(APPEND env "QTWEBENGINE_DISABLE_SANDBOX=1"
                    "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --autoplay-policy=no-user-gesture-required")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 LABELS "${labels}")
  # Windows of suites that share one display take the pointer and the focus
  # from each other, so those suites run one at a time beside the rest.
  if(T_GUI AND NOT T_OWN_DISPLAY)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK tw_shared_display)
  endif()
endfunction()
