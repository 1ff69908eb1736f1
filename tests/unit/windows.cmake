# The unit tests of the Windows build: those of the code above the platform layer that the two
# programs use, and of the Windows host. ctest runs each executable through
# CMAKE_CROSSCOMPILING_EMULATOR (wine).
add_library(corvane_test_support STATIC
  ${SUPPORT_DIR}/scripted_sound.cpp
  ${SUPPORT_DIR}/stream_builder.cpp
  ${SUPPORT_DIR}/streamer_rig.cpp
  ${SUPPORT_DIR}/support_win32.cpp
)
target_include_directories(corvane_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(corvane_test_support PUBLIC corvane_debug GTest::gtest)

set(WINDOWS_UNIT_TESTS
  test_debug_sink
  test_dsp
  test_dsps
  test_dspv
  test_mix
  test_mixer_thread
  test_stream_file
  test_streamer_control
  test_streamer_thread
  test_subfile
  test_win32_host
)
foreach(name ${WINDOWS_UNIT_TESTS})
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE corvane_test_support corvane_launchpad corvane_packinst GTest::gtest_main
                                        GTest::gmock)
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
