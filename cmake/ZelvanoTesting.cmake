include(GoogleTest)

# Each subsystem folder with a tests/ folder gets one GoogleTest executable,
# <subsystem>_tests, built from every .cpp in it and the shared test main.
set(ZV_TEST_SUITE_DIRS "" CACHE INTERNAL "")

function(zv_register_test_suite name dir)
  set(ZV_TEST_SUITE_DIRS "${ZV_TEST_SUITE_DIRS};${name}=${dir}" CACHE INTERNAL "")
endfunction()

function(zv_add_test_suites)
  foreach(entry IN LISTS ZV_TEST_SUITE_DIRS)
    if(entry STREQUAL "")
      continue()
    endif()
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 dir)
    file(GLOB sources CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
    if(NOT sources)
      continue()
    endif()
    add_executable(${name}_tests ${sources})
    target_link_libraries(${name}_tests PRIVATE zv_test_main)
    target_compile_options(${name}_tests PRIVATE -include ${CMAKE_SOURCE_DIR}/testsupport/QtPrinters.h)
    if(TARGET ${name}_test_deps)
      target_link_libraries(${name}_tests PRIVATE ${name}_test_deps)
    endif()
    target_compile_definitions(${name}_tests PRIVATE
      ZV_TEST_DATA_DIR="${dir}/tests/data"
      ZV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endforeach()
  zv_add_web_test_suites()
endfunction()

# The web views' tests: their own executable with its own main (WebEngine needs
# shared OpenGL contexts and its URL schemes before the application object).
# Chromium's sandbox refuses to start as root: the tests, never the program,
# turn it off then.
set(ZV_WEB_TEST_SUITE_DIRS "" CACHE INTERNAL "")

function(zv_register_web_test_suite name dir)
  set(ZV_WEB_TEST_SUITE_DIRS "${ZV_WEB_TEST_SUITE_DIRS};${name}=${dir}" CACHE INTERNAL "")
endfunction()

function(zv_add_web_test_suites)
  foreach(entry IN LISTS ZV_WEB_TEST_SUITE_DIRS)
    if(entry STREQUAL "")
      continue()
    endif()
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 dir)
    file(GLOB sources CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
    if(NOT sources)
      continue()
    endif()
    add_executable(${name}_tests ${sources})
    set_target_properties(${name}_tests PROPERTIES AUTOMOC ON)
    # zv_test_main's own main is left out: the suite's main comes first.
    target_link_libraries(${name}_tests PRIVATE ${name}_test_deps zv_test_main)
    target_compile_options(${name}_tests PRIVATE -include ${CMAKE_SOURCE_DIR}/testsupport/QtPrinters.h)
    target_compile_definitions(${name}_tests PRIVATE
      ZV_TEST_DATA_DIR="${dir}/tests/data"
      ZV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    # One value per property: discovered tests lose the inner lists of their properties.
    set(chromium_flags "QTWEBENGINE_CHROMIUM_FLAGS=reset:")
    execute_process(COMMAND id -u OUTPUT_VARIABLE user_id OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(user_id STREQUAL "0")
      set(chromium_flags "QTWEBENGINE_CHROMIUM_FLAGS=set:--no-sandbox")
    endif()
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "${chromium_flags}" TIMEOUT 300)
  endforeach()
endfunction()
