# Copies the text file INPUT to OUTPUT with CRLF line ends (run with cmake -P).
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
