#!/usr/bin/env bash
# Speed on each target relative to glaurung built for the same target: builds the engine for
# every target asked for, fetches Debian's glaurung for that architecture (unpacked beside the
# builds, never installed over the native one), and searches three positions with both engines
# one after the other, one thread and 32 MB each, "go movetime". Prints one table row per
# target: the median ratio of our nodes per second to glaurung's over the pairs of runs for
# each position, and their geometric mean.
#
#   tools/bench-targets.sh [--targets "x86-64 i386 armhf"] [--pairs 3] [--movetime 4000]
#                          [--no-build] [--pgo] [--engine TARGET=PATH]... [--before TARGET=PATH]...
#
# Environment: BENCH_DIR (builds and peers; default /tmp/vorkin-bench-<uid>), JOBS (default 2).
# --no-build reuses the engines built there before; --engine measures a given binary instead;
# --before adds an older binary to every pair, compared with the same glaurung runs (one more
# row for the target).
# armhf runs both engines under qemu-arm, so only the ratio means anything there. The machine's
# load shows in the ratios: the script prints the load average before and after.

set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TARGETS="x86-64 i386 armhf"
PAIRS=3
MOVETIME=4000
BUILD=1
PGO=OFF
declare -A ENGINE=() BEFORE=()
while [ $# -gt 0 ]; do
  case "$1" in
    --targets) TARGETS="$2"; shift 2 ;;
    --pairs) PAIRS="$2"; shift 2 ;;
    --movetime) MOVETIME="$2"; shift 2 ;;
    --no-build) BUILD=0; shift ;;
    --pgo) PGO=ON; shift ;;
    --engine) ENGINE["${2%%=*}"]="${2#*=}"; shift 2 ;;
    --before) BEFORE["${2%%=*}"]="${2#*=}"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

BENCH_DIR="${BENCH_DIR:-/tmp/vorkin-bench-$(id -u)}"
JOBS="${JOBS:-2}"
mkdir -p "$BENCH_DIR"

POSITIONS=(
  "startpos"
  "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
  "fen 6k1/5pp1/3p3p/1p1P4/1P2r3/P4RPP/5PK1/8 w - - 0 1"
)
NAMES=("start" "kiwipete" "rook ending")

# target -> Debian architecture, CMake toolchain file, emulator
declare -A ARCH=([x86-64]=amd64 [i386]=i386 [armhf]=armhf)
declare -A TOOLCHAIN=([x86-64]="" [i386]=i686-linux-gnu.cmake [armhf]=arm-linux-gnueabihf.cmake)

need_root_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: needs root to install ${missing[*]}" >&2
    return 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
    --no-install-recommends "${missing[@]}" >&2
}

# The peer for a target, unpacked from the distribution's package into BENCH_DIR.
fetch_peer() {
  local arch="$1" dir="$BENCH_DIR/glaurung-$1"
  if [ ! -x "$dir/usr/games/glaurung" ]; then
    if ! dpkg --print-foreign-architectures | grep -qx "$arch" &&
       [ "$arch" != "$(dpkg --print-architecture)" ]; then
      dpkg --add-architecture "$arch"
      apt-get -o DPkg::Lock::Timeout=600 update -q >&2
    fi
    local tmp
    tmp="$(mktemp -d)"
    (cd "$tmp" && apt-get download "glaurung:$arch" >&2) ||
      (apt-get -o DPkg::Lock::Timeout=600 update -q >&2 &&
       cd "$tmp" && apt-get download "glaurung:$arch" >&2)
    dpkg -x "$tmp"/glaurung_*.deb "$dir"
    rm -rf "$tmp"
  fi
  echo "$dir/usr/games/glaurung"
}

build_engine() {
  local target="$1" dir="$BENCH_DIR/build-$1"
  [ "$PGO" = ON ] && dir+="-pgo"
  local args=(-S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVORKIN_TESTS=OFF -DVORKIN_PGO="$PGO")
  [ -n "${TOOLCHAIN[$target]}" ] &&
    args+=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/tools/cross/${TOOLCHAIN[$target]}")
  if [ "$BUILD" = 1 ]; then
    cmake "${args[@]}" >"$dir.log" 2>&1 && cmake --build "$dir" -j "$JOBS" --target vorkin >>"$dir.log" 2>&1 ||
      { echo "build of $target failed: see $dir.log" >&2; return 1; }
  fi
  echo "$dir/vorkin"
}

# run_engine PEER(0|1) POSITION COMMAND... : one search; prints its nodes per second.
run_engine() {
  local peer="$1" position="$2"
  shift 2
  local line nodes=0 time=0 i words
  coproc ENG { cd "$BENCH_DIR" && exec timeout 300 "$@" 2>/dev/null; }
  local threads=""
  if [ "$peer" = 1 ]; then threads=$'setoption name Threads value 1\n'; fi
  printf 'uci\n%ssetoption name Hash value 32\nisready\nposition %s\ngo movetime %s\n' \
    "$threads" "$position" "$MOVETIME" >&"${ENG[1]}"
  # The last line before bestmove that reports both nodes and time gives the speed.
  while IFS= read -r -t 120 line <&"${ENG[0]}"; do
    case "$line" in
      bestmove*) break ;;
      info*" nodes "*" time "* | info*" time "*" nodes "*)
        read -r -a words <<<"$line"
        for ((i = 0; i + 1 < ${#words[@]}; i++)); do
          case "${words[i]}" in
            nodes) nodes="${words[i + 1]}" ;;
            time) time="${words[i + 1]}" ;;
          esac
        done ;;
    esac
  done
  echo quit >&"${ENG[1]}" 2>/dev/null || true
  wait "$ENG_PID" 2>/dev/null || true
  awk -v n="$nodes" -v t="$time" 'BEGIN { printf "%.0f\n", (t > 0 ? n * 1000 / t : 0) }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
ROWS=()
for target in $TARGETS; do
  [ -n "${ARCH[$target]:-}" ] || { echo "unknown target: $target" >&2; exit 2; }
  emulator=()
  case "$target" in
    armhf)
      need_root_install qemu-user g++-arm-linux-gnueabihf || continue
      emulator=(qemu-arm -L /usr/arm-linux-gnueabihf) ;;
    i386)
      need_root_install g++-i686-linux-gnu || continue
      # The packaged glaurung is linked against the distribution's 32-bit libraries.
      dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
      need_root_install libc6:i386 libstdc++6:i386 ||
        { apt-get -o DPkg::Lock::Timeout=600 update -q >&2; need_root_install libc6:i386 libstdc++6:i386; } ||
        continue ;;
  esac
  ours="${ENGINE[$target]:-}"
  [ -n "$ours" ] || ours="$(build_engine "$target")" || continue
  peer="$(fetch_peer "${ARCH[$target]}")" || continue
  # Each engine of ours is compared with the same glaurung run of the pair.
  engines=("$ours")
  labels=("$target")
  if [ -n "${BEFORE[$target]:-}" ]; then
    engines+=("${BEFORE[$target]}")
    labels+=("$target (before)")
  fi
  declare -A ratios=()
  for i in "${!POSITIONS[@]}"; do
    declare -A pair=()
    for ((p = 0; p < PAIRS; p++)); do
      # Alternate who goes first, so that a change of load does not always favour one side.
      ((p % 2 == 0)) || b="$(run_engine 1 "${POSITIONS[$i]}" "${emulator[@]}" "$peer")"
      speeds=()
      for e in "${!engines[@]}"; do
        speeds+=("$(run_engine 0 "${POSITIONS[$i]}" "${emulator[@]}" "${engines[e]}")")
      done
      ((p % 2 == 1)) || b="$(run_engine 1 "${POSITIONS[$i]}" "${emulator[@]}" "$peer")"
      for e in "${!engines[@]}"; do
        r="$(awk -v a="${speeds[e]}" -v b="$b" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')"
        pair[$e]+="$r "
        echo "  ${labels[e]} ${NAMES[$i]} pair $((p + 1)): ${speeds[e]} vs $b nodes/s = $r"
      done
    done
    for e in "${!engines[@]}"; do
      # shellcheck disable=SC2086  # the list of ratios is split on purpose
      ratios[$e]+="$(median ${pair[$e]}) "
    done
    unset pair
  done
  for e in "${!engines[@]}"; do
    # shellcheck disable=SC2086
    mean="$(printf '%s\n' ${ratios[$e]} | awk '{ s += log($1) } END { printf "%.2f", exp(s / NR) }')"
    # shellcheck disable=SC2086
    ROWS+=("| ${labels[e]} | $(printf '%.2f, ' ${ratios[$e]} | sed 's/, $//') | $mean |")
  done
  unset ratios
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| target | Vorkin / glaurung (start, kiwipete, rook ending) | geometric mean |"
echo "|---|---|---|"
printf '%s\n' "${ROWS[@]}"
