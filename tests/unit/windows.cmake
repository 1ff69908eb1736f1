# The Windows build's side of the unit tests: the support libraries (those of the Linux build,
# with the Windows helpers in place of the POSIX ones), how a test program is built and run (ctest
# runs each executable through CMAKE_CROSSCOMPILING_EMULATOR, wine), and the Windows host's own
# tests. The host-neutral list is CMakeLists.txt's.
add_library(corvane_test_support STATIC ${SUPPORT_DIR}/support_win32.cpp ${SUPPORT_DIR}/support_files.cpp)
target_include_directories(corvane_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(corvane_test_support PUBLIC corvane_platform corvane_debug)
add_library(corvane_test_sound STATIC ${SUPPORT_DIR}/scripted_sound.cpp)
target_link_libraries(corvane_test_sound PUBLIC corvane_test_support corvane_platform_sound)
add_library(corvane_test_streamer STATIC ${SUPPORT_DIR}/stream_builder.cpp ${SUPPORT_DIR}/streamer_rig.cpp)
target_link_libraries(corvane_test_streamer PUBLIC corvane_test_sound corvane_streamer)

function(corvane_unit_test name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# The Windows host.
corvane_unit_test(test_win32_host corvane_platform corvane_test_support)

# test_programs' game, which the launcher waits for.
add_executable(recording_game ${CMAKE_SOURCE_DIR}/tests/support/recording_game_win.c)

# The end-to-end tests' stand-ins: a game's window (installed as corv2.exe) and a game holding
# its name.
add_executable(stub_game ${CMAKE_SOURCE_DIR}/tests/support/stub_game_win.c)
target_link_options(stub_game PRIVATE -mwindows)
add_executable(stand_in_game ${CMAKE_SOURCE_DIR}/tests/support/stand_in_game_win.c)
target_link_options(stand_in_game PRIVATE -municode)
