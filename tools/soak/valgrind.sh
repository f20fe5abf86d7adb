#!/usr/bin/env bash
# Runs the engine under valgrind's memcheck through three sessions that touch most
# of its memory: a short think (console "sd 6" + "go", then UCI "go movetime 500"),
# a book built from book.txt then saved, cleaned, loaded and probed, and an EPD
# test run. Each session is driven over a pipe, waiting for the engine's answers.
#
#   tools/soak/valgrind.sh [WORKDIR]
#
# Builds the engine from this tree with -O1 -g into WORKDIR/build (default WORKDIR:
# /tmp/vorkin-valgrind), unless VORKIN=path names a binary to use instead. Prints
# valgrind's ERROR SUMMARY per session; the full logs and transcripts stay in
# WORKDIR. Exit status 0 when every session ended cleanly with no memcheck error
# and no leaked block; 1 otherwise; 2 when valgrind or the build is missing.
set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
WORK=${1:-/tmp/vorkin-valgrind}
TIMEOUT=${VALGRIND_TIMEOUT:-600}   # seconds for any one answer; memcheck is slow

command -v valgrind >/dev/null || { echo "valgrind.sh: valgrind not found (apt-get install valgrind)"; exit 2; }
mkdir -p "$WORK" || exit 2
WORK=$(cd "$WORK" && pwd)

if [[ -n ${VORKIN:-} ]]; then
  ENGINE=$(realpath "$VORKIN")
else
  echo "building $SRC with -O1 -g in $WORK/build"
  if ! { cmake -S "$SRC" -B "$WORK/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DVORKIN_TESTS=OFF &&
         cmake --build "$WORK/build" -j8 --target vorkin; } >"$WORK/build.log" 2>&1; then
    tail -20 "$WORK/build.log"; echo "valgrind.sh: build failed"; exit 2
  fi
  ENGINE=$WORK/build/vorkin
fi
[[ -x $ENGINE ]] || { echo "valgrind.sh: no engine at $ENGINE"; exit 2; }

EPD=$SRC/tests/data/tactics.epd
if [[ ! -f $EPD ]]; then
  EPD=$WORK/small.epd
  cat >"$EPD" <<'EOF'
6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - bm Re8#; id "back rank";
r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - bm Qxf7#; id "f7";
r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - bm Bc5+; id "king hunt";
8/8/8/8/8/3k4/3p4/3K4 w - - am Kxd2; id "avoid";
EOF
fi
EPD_COUNT=$(grep -c . "$EPD")

failed=0
SESSION=""

# The engine runs as a coprocess; ENG[0] is its output, ENG[1] its input.
start() {  # name dir
  SESSION=$1
  : >"$WORK/$SESSION.transcript"
  coproc ENG { cd "$2" && exec valgrind --tool=memcheck --error-exitcode=99 \
      --leak-check=full --show-leak-kinds=definite,indirect \
      --errors-for-leak-kinds=definite,indirect --track-origins=yes \
      --log-file="$WORK/$SESSION.valgrind" "$ENGINE" 2>&1; }
}

send() {
  echo "< $1" >>"$WORK/$SESSION.transcript"
  printf '%s\n' "$1" >&"${ENG[1]}"
}

# Reads the engine's output until a line matches the pattern; false on timeout or exit.
expect() {  # regex
  local line deadline=$((SECONDS + TIMEOUT)) rc
  while ((SECONDS < deadline)); do
    IFS= read -r -t 5 line <&"${ENG[0]}"
    rc=$?
    if ((rc == 0)) || [[ -n $line ]]; then
      echo "> $line" >>"$WORK/$SESSION.transcript"
      [[ $line =~ $1 ]] && return 0
    elif ((rc <= 128)); then
      echo "$SESSION: engine output ended while waiting for /$1/"; return 1
    fi
  done
  echo "$SESSION: no /$1/ within $TIMEOUT s"; return 1
}

finish() {  # ok-so-far
  local ok=$1 pid=$ENG_PID status summary lost
  if ((ok == 0)); then
    send quit
    exec {ENG[1]}>&-
  else
    kill "$pid" 2>/dev/null
  fi
  wait "$pid"; status=$?
  summary=$(grep -h 'ERROR SUMMARY' "$WORK/$SESSION.valgrind" | tail -1 | sed 's/^==[0-9]*== //')
  lost=$(grep -h 'definitely lost:' "$WORK/$SESSION.valgrind" | tail -1 | sed 's/^==[0-9]*== *//')
  printf '%-6s %s; %s; exit status %d\n' "$SESSION:" "${summary:-no summary}" \
    "${lost:-definitely lost: 0 bytes}" "$status"
  if ((ok != 0 || status != 0)) || [[ $summary != "ERROR SUMMARY: 0 errors"* ]]; then
    failed=1
    echo "        see $WORK/$SESSION.valgrind and $WORK/$SESSION.transcript"
  fi
}

# 1. A think: console depth 6 without a book, then UCI at a fixed time.
dir=$WORK/think; rm -rf "$dir"; mkdir -p "$dir"
start think "$dir"
ok=0
{ send "setboard r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8" &&
  send "sd 6" && send "go" && expect 'move [a-h][1-8][a-h][1-8]' &&
  send "uci" && expect 'uciok' && send "setoption name MultiPV value 2" &&
  send "position startpos moves e2e4 c7c5 g1f3 d7d6" &&
  send "go movetime 500" && expect 'bestmove ' &&
  send "isready" && expect 'readyok'; } || ok=1
finish $ok

# 2. The book: built from book.txt at start-up, probed, saved, cleared, loaded, imported.
dir=$WORK/book; rm -rf "$dir"; mkdir -p "$dir"
cp "$SRC/book.txt" "$dir/" 2>/dev/null || echo "1. e4 e5 2. Nf3 Nc6" >"$dir/book.txt"
cat >"$dir/small.pgn" <<'EOF'
[Event "a"]
[Result "1-0"]

1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O 1-0

[Event "b"]
[Result "0-1"]

1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 0-1
EOF
start book "$dir"
ok=0
{ expect 'nodes' && send "bk" && send "book save $dir/x.bin" && send "book clean" &&
  send "book load $dir/x.bin" && send "bk" && send "book import small.pgn 12" &&
  send "book save $dir/y.bin" && send "e4" && send "isready" && expect 'readyok' ; } || ok=1
finish $ok

# 3. An EPD test run, 0.2 s a position.
dir=$WORK/epd; rm -rf "$dir"; mkdir -p "$dir"
cp "$EPD" "$dir/test.epd"
start epd "$dir"
ok=0
{ send "epdtest test.epd 0.2" && expect "Score: [0-9]+ / $EPD_COUNT\$" &&
  send "isready" && expect 'readyok'; } || ok=1
finish $ok

if ((failed)); then echo "valgrind.sh: FAIL"; exit 1; fi
echo "valgrind.sh: PASS"
