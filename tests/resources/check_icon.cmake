# Runs the icon generator into a fresh folder and holds the committed .ico to its output, byte for byte.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PYTHON} ${SCRIPT} --source ${SOURCE} --output ${WORK}/brisquel.ico
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_icon.py failed (${rc})")
endif()
file(READ ${WORK}/brisquel.ico fresh HEX)
file(READ ${COMMITTED} committed HEX)
if(NOT fresh STREQUAL committed)
  string(LENGTH "${fresh}" fresh_len)
  string(LENGTH "${committed}" committed_len)
  math(EXPR fresh_len "${fresh_len} / 2")
  math(EXPR committed_len "${committed_len} / 2")
  message(FATAL_ERROR "${COMMITTED} (${committed_len} bytes) is not what make_icon.py makes from "
                      "${SOURCE} (${fresh_len} bytes); run scripts/make_icon.py and commit the result")
endif()
file(REMOVE_RECURSE ${WORK})
