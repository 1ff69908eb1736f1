# The Linux build's side of the unit tests: the support libraries, how a test program is built and
# run, and the tests that only the Linux build runs. The host-neutral list is CMakeLists.txt's.

# The test doubles and fixture builders, in three libraries by what they stand on: folders,
# files, drive tables and the debug channel (the platform); the scripted sound device (the sound
# host); stream files and the engine rig (the Streamer).
add_library(corvane_test_support STATIC ${SUPPORT_DIR}/support.cpp ${SUPPORT_DIR}/support_files.cpp
            ${SUPPORT_DIR}/disc_images.cpp)
target_include_directories(corvane_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(corvane_test_support PUBLIC corvane_platform)
target_compile_definitions(corvane_test_support PRIVATE CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_library(corvane_test_sound STATIC ${SUPPORT_DIR}/scripted_sound.cpp)
target_link_libraries(corvane_test_sound PUBLIC corvane_test_support corvane_platform_sound)
add_library(corvane_test_streamer STATIC ${SUPPORT_DIR}/stream_builder.cpp ${SUPPORT_DIR}/streamer_rig.cpp)
target_link_libraries(corvane_test_streamer PUBLIC corvane_test_sound corvane_streamer)

set(UNIT_TMP ${CMAKE_BINARY_DIR}/unit-tmp)
# One test program per module, linked with the libraries it tests and the support it uses.
function(corvane_unit_test name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  # The developer's own Wine prefix stays out of the drive table and the registry record.
  # Temporary files go below UNIT_TMP, which the last test finds empty again.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
                       ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/no-wine-prefix"
                       ENVIRONMENT_MODIFICATION "TMPDIR=set:${UNIT_TMP}"
                       FIXTURES_REQUIRED unit_tmp)
endfunction()

# The sound device's looping buffers and virtual device, built by the Linux host only so far.
corvane_unit_test(test_snd corvane_dsp corvane_platform_sound corvane_test_support)
# strtool, a Linux tool.
corvane_unit_test(test_decompress corvane_strtool_lib)
corvane_unit_test(test_strtool_build corvane_strtool_lib corvane_test_support)
corvane_unit_test(test_strtool_faults corvane_strtool_lib corvane_test_streamer)

# The Linux host's own services.
corvane_unit_test(test_cfg corvane_platform)
corvane_unit_test(test_disc_image corvane_platform corvane_test_support)
corvane_unit_test(test_drive corvane_platform corvane_test_support)
corvane_unit_test(test_fs_copy corvane_platform corvane_test_support)
corvane_unit_test(test_host_file corvane_platform corvane_test_support)
corvane_unit_test(test_host_folder corvane_platform corvane_test_support)
corvane_unit_test(test_name corvane_platform corvane_test_support)
corvane_unit_test(test_proc corvane_platform corvane_test_support)
corvane_unit_test(test_reg corvane_platform corvane_test_support)
corvane_unit_test(test_sync corvane_platform)
corvane_unit_test(test_wine_prefix corvane_platform corvane_test_support)
corvane_unit_test(test_wine_reg corvane_platform)
corvane_unit_test(test_ui corvane_platform_ui)

# The tests make their temporary files below one folder, which is empty again once all have run.
add_test(NAME unit_tmp_prepare COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\"" sh ${UNIT_TMP})
add_test(NAME unit_tmp_left_empty
         COMMAND sh -c "[ -z \"$(ls -A \"$1\")\" ] || { echo \"tests left behind:\"; ls -A \"$1\"; exit 1; }" sh ${UNIT_TMP})
set_tests_properties(unit_tmp_prepare PROPERTIES FIXTURES_SETUP unit_tmp)
set_tests_properties(unit_tmp_left_empty PROPERTIES FIXTURES_CLEANUP unit_tmp)

# The end-to-end tests' stand-in for a game of the collection running under Wine.
corvane_add_windows_program(stand_in_game ${CMAKE_SOURCE_DIR}/tests/support/stand_in_game_win.c)

# The window manager's ping, sent by the end-to-end test of the windows' identity.
find_package(X11 REQUIRED)
add_executable(wm_ping ${SUPPORT_DIR}/wm_ping.c)
target_link_libraries(wm_ping PRIVATE X11::X11)

# FUSE file systems of the tests: the faulty mirror, whose reads fail on command, for the tests of
# read errors; and one that never answers, standing in for a dead network share.
pkg_check_modules(FUSE3 IMPORTED_TARGET fuse3)
if(FUSE3_FOUND)
  add_executable(faulty_mirror ${SUPPORT_DIR}/faulty_mirror.c)
  target_link_libraries(faulty_mirror PRIVATE PkgConfig::FUSE3)
  add_executable(stalled_fs ${SUPPORT_DIR}/stalled_fs.c)
  target_link_libraries(stalled_fs PRIVATE PkgConfig::FUSE3)
endif()

# Disc images for the end-to-end tests, made as the unit tests make theirs.
add_executable(make_disc_image ${SUPPORT_DIR}/make_disc_image.cpp)
target_link_libraries(make_disc_image PRIVATE corvane_test_support)
