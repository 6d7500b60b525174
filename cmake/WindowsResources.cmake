# drvarden_windows_resources(TARGET DESCRIPTION): on Windows, gives the
# program TARGET the program icon, version information with DESCRIPTION, and
# the manifest (supported Windows versions, per-monitor DPI awareness).
# Nothing elsewhere.
function(drvarden_windows_resources Target Description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(DRVARDEN_FILE_NAME ${Target} OUTPUT_NAME)
  if(NOT DRVARDEN_FILE_NAME)
    set(DRVARDEN_FILE_NAME ${Target})
  endif()
  set(DRVARDEN_DESCRIPTION "${Description}")
  set(DRVARDEN_ICON ${PROJECT_SOURCE_DIR}/resources/ProgramIcon.ico)
  set(DRVARDEN_MANIFEST ${PROJECT_SOURCE_DIR}/resources/windows/DrVardenFree.manifest)
  set(Rc ${CMAKE_CURRENT_BINARY_DIR}/${Target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/Program.rc.in ${Rc} @ONLY)
  target_sources(${Target} PRIVATE ${Rc})
endfunction()
