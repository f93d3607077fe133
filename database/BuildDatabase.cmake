# Builds the empty plant database from its SQL files with the sqlite3 tool:
#   cmake -DSQLITE3=<tool> -DOUTPUT=<database file> -DSQL_FILES=<a.sql|b.sql|...> -P BuildDatabase.cmake
# The files run in the order given, in one transaction, into a temporary file
# that replaces OUTPUT only when every statement succeeded; a failing
# statement stops the build with sqlite3's message and leaves OUTPUT as it was.
if(NOT SQLITE3 OR NOT OUTPUT OR NOT SQL_FILES)
  message(FATAL_ERROR "BuildDatabase.cmake needs SQLITE3, OUTPUT and SQL_FILES")
endif()
string(REPLACE "|" ";" files "${SQL_FILES}")
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")

set(temporary "${OUTPUT}.building")
set(script "${OUTPUT}.building.sql")
file(REMOVE "${temporary}" "${temporary}-journal" "${script}")

# One script: BEGIN, every file (a line break after each), COMMIT.
file(WRITE "${script}" "BEGIN;\n")
foreach(sql_file IN LISTS files)
  file(READ "${sql_file}" text)
  file(APPEND "${script}" "-- ${sql_file}\n${text}\n")
endforeach()
file(APPEND "${script}" "COMMIT;\n")

execute_process(
  COMMAND "${SQLITE3}" -bail "${temporary}"
  INPUT_FILE "${script}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
  file(REMOVE "${temporary}" "${temporary}-journal")
  message(FATAL_ERROR "Building ${OUTPUT} failed (${result}); line numbers refer to ${script}:\n${errors}${output}")
endif()

# The delivered file must pass SQLite's own check.
execute_process(
  COMMAND "${SQLITE3}" "${temporary}" "PRAGMA integrity_check;"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
string(STRIP "${output}" output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "ok")
  file(REMOVE "${temporary}")
  message(FATAL_ERROR "The database built for ${OUTPUT} fails its integrity check:\n${errors}${output}")
endif()

file(REMOVE "${script}")
file(RENAME "${temporary}" "${OUTPUT}")
