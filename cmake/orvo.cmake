# Helpers shared by every folder's CMakeLists.

# orvo_library(<name> SOURCES ... DEPS ...): the folder's library target orvo_<name>.
function(orvo_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(orvo_${name} STATIC ${A_SOURCES})
  target_include_directories(orvo_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(orvo_${name} PUBLIC ${A_DEPS} Threads::Threads)
endfunction()

# orvo_copy_data(<target>): put the shipped data (vag.dat) beside the target's executable, and
# again whenever the data file changes.
function(orvo_copy_data target)
  if(NOT TARGET orvo_data)
    set(dest ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/vag.dat)
    add_custom_command(OUTPUT ${dest}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/data/vag.dat ${dest}
      DEPENDS ${CMAKE_SOURCE_DIR}/data/vag.dat)
    add_custom_target(orvo_data DEPENDS ${dest})
  endif()
  add_dependencies(${target} orvo_data)
endfunction()

# orvo_test_compile_flags(<target>): the flags of a test suite's own sources, after the build's
# own: ORVO_TEST_FLAGS when set, else -O1 -g1 under ORVO_QUICK_TEST_BUILD. The code under test
# keeps the build's flags.
function(orvo_test_compile_flags target)
  if(ORVO_TEST_FLAGS)
    separate_arguments(flags UNIX_COMMAND "${ORVO_TEST_FLAGS}")
    target_compile_options(${target} PRIVATE ${flags})
  elseif(ORVO_QUICK_TEST_BUILD)
    target_compile_options(${target} PRIVATE -O1 -g1)
  endif()
endfunction()

# orvo_core_test(<folder> SOURCES ... DEPS ...): GoogleTest suite orvo_tests_<folder>, labelled core.
function(orvo_core_test folder)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  set(exe orvo_tests_${folder})
  add_executable(${exe} ${A_SOURCES})
  target_link_libraries(${exe} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  orvo_test_compile_flags(${exe})
  orvo_copy_data(${exe})
  include(GoogleTest)
  gtest_discover_tests(${exe} TEST_PREFIX "${folder}." PROPERTIES LABELS core
                       DISCOVERY_TIMEOUT 120 WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

