# corvane_windows_program(TARGET DESCRIPTION): makes TARGET a Windows GUI program (no console of
# its own; the host's console step, corvane_platform_console, runs before its main) with its resources: the icon the build draws, its
# version information and its manifest.
function(corvane_windows_program target description)
  set(CORVANE_PROGRAM ${target})
  set(CORVANE_DESCRIPTION ${description})
  set(CORVANE_ICO ${CORVANE_WINDOWS_ICO})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(CORVANE_MANIFEST ${dir}/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/dist/windows/program.manifest.in ${CORVANE_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/dist/windows/program.rc.in ${dir}/${target}.rc @ONLY)
  # windres reads the icon when it compiles the script: the script depends on it.
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${CORVANE_WINDOWS_ICO};${CORVANE_MANIFEST}")
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  add_dependencies(${target} windows_icon)
  target_link_options(${target} PRIVATE -mwindows)
  target_link_libraries(${target} PRIVATE corvane_platform_console)
endfunction()
