# Runs lupdate over the program's sources into a copy of TS_FILE and fails
# when the copy has an unfinished entry: a text the sources show that the
# file does not translate (new, or changed), or one left untranslated. In
# en.ts every entry carries the English text the window shows (the source
# text itself where that is spelled right).
file(COPY ${TS_FILE} DESTINATION ${WORK_DIR})
get_filename_component(name ${TS_FILE} NAME)
set(copy ${WORK_DIR}/${name})
execute_process(COMMAND ${LUPDATE} ${OPTIONS} @${SOURCES_LIST} -ts ${copy}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${rc}): ${out}${err}")
endif()
file(READ ${copy} ts)
string(REGEX MATCHALL "<name>[^<]*</name>|<source>[^<]*</source>[ \t\r\n]*(<comment>[^<]*</comment>[ \t\r\n]*)?(<extracomment>[^<]*</extracomment>[ \t\r\n]*)?<translation type=\"unfinished\"" hits "${ts}")
set(context "")
set(missing "")
foreach(hit IN LISTS hits)
  if(hit MATCHES "^<name>([^<]*)</name>")
    set(context "${CMAKE_MATCH_1}")
  elseif(hit MATCHES "<source>([^<]*)</source>")
    string(APPEND missing "  ${context}: ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "Texts without a translation in ${name} (run the update_translations "
                      "target and translate them):\n${missing}")
endif()
message(STATUS "${name}: every text is translated")
