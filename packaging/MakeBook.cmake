# Makes book.bin as a user would: the engine, started in a directory that holds only book.txt,
# builds its book from the text and saves it. Run by Packaging.cmake with cmake -P and
#   ENGINE    the engine program
#   EMULATOR  what runs it on this host, '|'-separated (empty: run it directly)
#   BOOK_TXT  the book source
#   WORK_DIR  a scratch directory, made anew
#   OUTPUT    the book.bin to make
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${BOOK_TXT} DESTINATION ${WORK_DIR})
file(WRITE ${WORK_DIR}.in "book save book.bin\nquit\n")
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
execute_process(
  COMMAND ${EMULATOR} ${ENGINE}
  WORKING_DIRECTORY ${WORK_DIR}
  INPUT_FILE ${WORK_DIR}.in
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status
  TIMEOUT 300)
# Windows ends its lines in CRLF.
string(REPLACE "\r" "" out "${out}")
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "writing book\\.bin\\.\\.\\.\n"
   OR NOT out MATCHES "\nbook\\.txt: ([0-9]+) nodes\n" OR NOT EXISTS ${WORK_DIR}/book.bin)
  message(FATAL_ERROR "The engine did not make book.bin (status ${status}):\n${out}${err}\n"
                      "A cross build runs it through CMAKE_CROSSCOMPILING_EMULATOR; "
                      "-DVORKIN_BOOK_BIN=OFF leaves book.bin out.")
endif()
set(nodes ${CMAKE_MATCH_1})
file(SIZE ${WORK_DIR}/book.bin size)
math(EXPR expected "${nodes} * 12")
if(NOT size EQUAL expected)
  message(FATAL_ERROR "book.bin has ${size} bytes, not 12 for each of the ${nodes} positions")
endif()
file(RENAME ${WORK_DIR}/book.bin ${OUTPUT})
message(STATUS "book.bin: ${nodes} positions")
