# Builds one key map database from res/keymap.sql:
#   cmake -DSQLITE3=sqlite3 -DSQL=keymap.sql -DERA=pre43|since43 -DOUT=KeyMap.db -P buildkeymap.cmake
# The database is made beside its target name and renamed into place.
set(tmp "${OUT}.tmp")
file(REMOVE "${tmp}")
execute_process(
  COMMAND "${SQLITE3}" -bail "${tmp}"
          ".read '${SQL}'"
          "INSERT INTO keymap(apk_name, key_type) SELECT apk_name, key_type FROM keymap_source WHERE era IN ('all', '${ERA}') ORDER BY apk_name;"
          "VACUUM;"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  file(REMOVE "${tmp}")
  message(FATAL_ERROR "key map ${OUT}: ${rc} ${err}")
endif()
file(RENAME "${tmp}" "${OUT}")
