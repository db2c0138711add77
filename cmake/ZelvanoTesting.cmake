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
endfunction()
