# A Play link needs kernel32, shell32 and the C runtime only; every other Windows DLL that the
# program calls is delay-loaded, so that a click on Play does not map and initialise the
# installer's libraries. The delay-import libraries are made at build time from the
# toolchain's own import libraries (cmake/MakeDelayImportLibrary.cmake); mingw-w64's
# libmingwex supplies the helper (__delayLoadHelper2) that loads a DLL at its first call.
set(VORLEN_DELAY_LOADED_LIBRARIES comctl32 urlmon advapi32 ole32 bcrypt user32 gdi32)

if(NOT CMAKE_NM OR NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "The toolchain's nm and dlltool are needed for the delay-import libraries")
endif()

set(delayDirectory "${PROJECT_BINARY_DIR}/delay-imports")
file(MAKE_DIRECTORY "${delayDirectory}")
set(VORLEN_DELAY_IMPORT_LIBRARIES)
foreach(name IN LISTS VORLEN_DELAY_LOADED_LIBRARIES)
  find_library(VORLEN_IMPORT_LIBRARY_${name} NAMES ${name} REQUIRED)
  set(output "${delayDirectory}/lib${name}_delay.a")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DNM=${CMAKE_NM}" "-DDLLTOOL=${CMAKE_DLLTOOL}" "-DNAME=${name}"
            "-DIMPORT_LIBRARY=${VORLEN_IMPORT_LIBRARY_${name}}" "-DOUTPUT_DIRECTORY=${delayDirectory}"
            -P "${PROJECT_SOURCE_DIR}/cmake/MakeDelayImportLibrary.cmake"
    DEPENDS "${VORLEN_IMPORT_LIBRARY_${name}}" "${PROJECT_SOURCE_DIR}/cmake/MakeDelayImportLibrary.cmake"
    COMMENT "Making the delay-import library of ${name}.dll")
  list(APPEND VORLEN_DELAY_IMPORT_LIBRARIES "${output}")
endforeach()
add_custom_target(vorlen_delay_imports DEPENDS ${VORLEN_DELAY_IMPORT_LIBRARIES})
