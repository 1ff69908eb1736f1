# The unit tests of the Windows build: those of the code above the platform layer that the two
# programs use, and of the Windows host. ctest runs each executable through
# CMAKE_CROSSCOMPILING_EMULATOR (wine).
set(WINDOWS_UNIT_TESTS
  test_decompress
)
foreach(name ${WINDOWS_UNIT_TESTS})
  add_executable(${name} ${name}.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE corvane_launchpad corvane_packinst GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endforeach()

# The end-to-end tests' stand-ins: a game's window (installed as corv2.exe) and a game holding
# its name.
add_executable(stub_game ${CMAKE_SOURCE_DIR}/tests/support/stub_game_win.c)
target_link_options(stub_game PRIVATE -mwindows)
add_executable(stand_in_game ${CMAKE_SOURCE_DIR}/tests/support/stand_in_game_win.c)
target_link_options(stand_in_game PRIVATE -municode)
