#!/usr/bin/env bash
# Training run of a profile-generating build (CMake option VORKIN_PGO): searches a few positions
# to a fixed number of nodes over UCI, so that the profile written at exit weighs the code as a
# real search does. Usage:
#   pgo-train.sh PROFILE_DIR STAMP NODES COMMAND...
# COMMAND runs the instrumented engine, its last word being the binary (an emulator may lead).
# Nothing happens while STAMP is newer than the binary; otherwise the old profile is removed
# (counts of different builds do not add up), the training runs and STAMP is touched. Runs in a
# temporary directory: the engine may write its log and settings there.

set -euo pipefail

PROFILE_DIR="$1"
STAMP="$2"
NODES="$3"
shift 3
BINARY="${*: -1}"
[ -f "$STAMP" ] && [ "$STAMP" -nt "$BINARY" ] && exit 0
rm -rf "$PROFILE_DIR"

POSITIONS=(
  "startpos"
  "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
  "fen 6k1/5pp1/3p3p/1p1P4/1P2r3/P4RPP/5PK1/8 w - - 0 1"
  "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8"
  "fen 8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1"
)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

coproc ENGINE { cd "$work" && exec "$@"; }
# Bash forgets the coprocess's variables once it has ended.
pid="$ENGINE_PID"
out="${ENGINE[1]}"
in="${ENGINE[0]}"
echo "uci" >&"$out"
for position in "${POSITIONS[@]}"; do
  printf 'ucinewgame\nposition %s\ngo nodes %s\n' "$position" "$NODES" >&"$out"
  # The next search must not start before this one has ended: input read during a search
  # would stop it.
  while IFS= read -r -t 600 line <&"$in"; do
    case "$line" in bestmove*) break ;; esac
  done
done
echo "quit" >&"$out"
# The profile is written as the engine exits.
wait "$pid"
touch "$STAMP"
