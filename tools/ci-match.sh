#!/usr/bin/env bash
# CI: short matches of the built engine through xboard under Xvfb, once talking to the
# engine directly and once through polyglot (UCI), after a self-test that proves the
# match checks still catch faults with the installed xboard and polyglot.
#
# The xboard games are the engine against itself, both sides under test: Fairy-Max once
# missed its first moves after a fresh start, which failed CI for a fault not ours. The
# UCI games are against stockfish; a fault of stockfish is printed as "opponent fault:
# ..." and does not fail the step.
#
# usage: tools/ci-match.sh [--no-selftest] [ENGINE] [PROTOCOL...]
#   ENGINE     the engine binary (default build/vorkin)
#   PROTOCOL   xboard and/or uci (default both)
# Environment: MATCH_GAMES (games per protocol, default 2).
#
# Exit 0 when every game ended by the rules or by the opponent's fault, or when xboard and
# its helpers cannot be installed here ("match skipped: ..."); 1 on any other faulty game
# or failed check.
set -u
cd "$(dirname "$0")/.."

selftest=1
if [ "${1:-}" = "--no-selftest" ]; then
  selftest=0
  shift
fi
engine=${1:-build/vorkin}
[ $# -gt 0 ] && shift
protocols=("$@")
[ ${#protocols[@]} -eq 0 ] && protocols=(xboard uci)
games=${MATCH_GAMES:-2}

if [ ! -x "$engine" ]; then
  echo "match: no engine binary at $engine"
  exit 1
fi

status=0
ran=0

# Each step reports 77 when a program it needs cannot be installed.
step() {
  local rc
  timeout -k 15 "$1" "${@:2}"
  rc=$?
  case $rc in
    0) ran=1 ;;
    77) ;;
    124) echo "match: step timed out after $1 s: ${*:2}"; status=1 ;;
    *) status=1 ;;
  esac
}

if [ $selftest = 1 ]; then
  step 600 python3 tools/match/selftest.py
fi
for protocol in "${protocols[@]}"; do
  case $protocol in
    xboard) opponent=self ;;
    *) opponent=stockfish ;;
  esac
  step 1200 python3 tools/match/match.py --engine "$engine" --protocol "$protocol" \
    --opponent "$opponent" --games "$games"
done

if [ $status = 0 ] && [ $ran = 0 ]; then
  echo "match skipped: no match could be played here"
fi
exit $status
