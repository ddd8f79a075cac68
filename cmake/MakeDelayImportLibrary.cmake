# Makes a delay-import library for one Windows DLL from the toolchain's own import library:
# every function that the import library names (its code thunks, "T" symbols; data exports
# cannot be delay-loaded and stay with the ordinary import library) goes into a .def file,
# and dlltool turns that into lib<name>_delay.a.
#
# Inputs (cmake -P): NM, DLLTOOL, NAME (e.g. user32), IMPORT_LIBRARY, OUTPUT_DIRECTORY.

execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C "${NM}" -g --defined-only "${IMPORT_LIBRARY}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE nmResult)
if(NOT nmResult EQUAL 0)
  message(FATAL_ERROR "${NM} could not list ${IMPORT_LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-fA-F]+ T [^\n]+" functions "${symbols}")
list(TRANSFORM functions REPLACE "^[0-9a-fA-F]+ T " "")
list(REMOVE_DUPLICATES functions)
list(SORT functions)
if(NOT functions)
  message(FATAL_ERROR "${IMPORT_LIBRARY} names no functions")
endif()

set(definitions "${OUTPUT_DIRECTORY}/${NAME}.def")
list(JOIN functions "\n" exports)
file(WRITE "${definitions}" "LIBRARY ${NAME}.dll\nEXPORTS\n${exports}\n")
# Made in its own folder under a bare name, since dlltool names its symbols after the path.
execute_process(COMMAND "${DLLTOOL}" --output-delaylib "lib${NAME}_delay.a" -d "${NAME}.def" -D "${NAME}.dll"
                WORKING_DIRECTORY "${OUTPUT_DIRECTORY}" RESULT_VARIABLE dlltoolResult)
if(NOT dlltoolResult EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not make the delay-import library of ${NAME}.dll")
endif()
