include(GoogleTest)

# Each subsystem folder with a tests/ folder gets one GoogleTest executable,
# <subsystem>_tests, built from every .cpp in it and the shared test main.
set(ZV_TEST_SUITE_DIRS "" CACHE INTERNAL "")

# The web views' tests: their own executable with the web suites' main (WebEngine
# needs shared OpenGL contexts and its URL schemes before the application object).
# Chromium's sandbox refuses to start as root: the tests, never the program,
# turn it off then.
set(ZV_WEB_TEST_SUITE_DIRS "" CACHE INTERNAL "")

function(zv_register_test_suite name dir)
  set(ZV_TEST_SUITE_DIRS "${ZV_TEST_SUITE_DIRS};${name}=${dir}" CACHE INTERNAL "")
endfunction()

function(zv_register_web_test_suite name dir)
  set(ZV_WEB_TEST_SUITE_DIRS "${ZV_WEB_TEST_SUITE_DIRS};${name}=${dir}" CACHE INTERNAL "")
endfunction()

# One suite's executable; `kind` is "web" for the web views' suites.
function(zv_add_test_executable name dir kind)
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_compile_options(${name}_tests PRIVATE -include ${CMAKE_SOURCE_DIR}/testsupport/QtPrinters.h)
  target_compile_definitions(${name}_tests PRIVATE
    ZV_TEST_DATA_DIR="${dir}/tests/data"
    ZV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(environment_modification "")
  if(kind STREQUAL "web")
    set_target_properties(${name}_tests PROPERTIES AUTOMOC ON)
    # zv_test_main's own main is left out: the web suites' main comes first.
    target_sources(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/testsupport/ZVWebTestMain.cpp)
    target_link_libraries(${name}_tests PRIVATE ${name}_test_deps zv_test_main)
    # One value per property: discovered tests lose the inner lists of their properties.
    set(chromium_flags "QTWEBENGINE_CHROMIUM_FLAGS=reset:")
    execute_process(COMMAND id -u OUTPUT_VARIABLE user_id OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(user_id STREQUAL "0")
      set(chromium_flags "QTWEBENGINE_CHROMIUM_FLAGS=set:--no-sandbox")
    endif()
    set(environment_modification ENVIRONMENT_MODIFICATION "${chromium_flags}")
  else()
    target_link_libraries(${name}_tests PRIVATE zv_test_main)
    if(TARGET ${name}_test_deps)
      target_link_libraries(${name}_tests PRIVATE ${name}_test_deps)
    endif()
  endif()
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${environment_modification} TIMEOUT 300)
endfunction()

function(zv_add_registered_test_suites entries kind)
  foreach(entry IN LISTS entries)
    if(entry STREQUAL "")
      continue()
    endif()
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 dir)
    zv_add_test_executable(${name} "${dir}" "${kind}")
  endforeach()
endfunction()

function(zv_add_test_suites)
  zv_add_registered_test_suites("${ZV_TEST_SUITE_DIRS}" plain)
  zv_add_registered_test_suites("${ZV_WEB_TEST_SUITE_DIRS}" web)
endfunction()
