#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs them.
#
#   tools/fuzz.sh [--seconds N] [--parallel P] [--merge] [TARGET...]
#       fuzz each target for N seconds (default 60), at most P at once (default 2), and print
#       the executions and findings per target. Crashing inputs land in
#       build-fuzz/findings/TARGET/; a target that crashes is restarted for the rest of its
#       time. --merge adds the new inputs that reach new code to fuzz/corpus/TARGET/.
#   tools/fuzz.sh --regress [TARGET...]
#       run each target once over fuzz/corpus/TARGET/ and fuzz/regressions/TARGET/ and fail
#       if any input fails (quick; for CI).
#   tools/fuzz.sh --list
#
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_CXX (default clang++, installed with
# its runtimes when missing). Exit status: 0 when every target passed, 1 on findings or a
# failed regression, 2 on bad arguments, 77 when no compiler for fuzzing could be had.

# The whole script is one block, read before any of it runs, so that editing the file while
# a long run is under way cannot change what that run does.
{
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
parallel=2
mode=fuzz
merge=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --parallel) parallel=$2; shift 2 ;;
    --merge) merge=1; shift ;;
    --regress) mode=regress; shift ;;
    --list) mode=list; shift ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$seconds$parallel" in *[!0-9]*) echo "--seconds and --parallel take whole numbers" >&2; exit 2 ;; esac
[ "$parallel" -ge 1 ] || parallel=1

all_targets=()
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  all_targets+=("${name%_fuzz}")
done
if [ "$mode" = list ]; then printf '%s\n' "${all_targets[@]}"; exit 0; fi
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [ -f "fuzz/${t}_fuzz.cpp" ] || { echo "no such target: $t (see --list)" >&2; exit 2; }
done

build=${FUZZ_BUILD_DIR:-build-fuzz}
cxx=${FUZZ_CXX:-clang++}
# With the default compiler, clang and its sanitizer and fuzzer runtimes are installed when
# missing, as the cross builds install their toolchains.
# Exit status 77 says that no fuzzing compiler could be had (CI then skips the step).
if [ -z "${FUZZ_CXX:-}" ]; then
  source tools/cross/common.sh
  if ! (vorkin_require_packages cmake make clang libclang-rt-dev); then
    echo "clang and its runtimes could not be installed" >&2
    exit 77
  fi
fi
command -v "$cxx" >/dev/null || { echo "$cxx not found" >&2; exit 77; }
probe=$(mktemp -d)
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  >"$probe/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/log"; then
  echo "$cxx cannot build libFuzzer targets (missing runtime libraries?):" >&2
  cat "$probe/log" >&2
  rm -rf "$probe"
  exit 77
fi
rm -rf "$probe"
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j8 --target $(printf '%s_fuzz ' "${targets[@]}") >/dev/null

# Inputs to replay or start from: the committed corpus and the saved regressions.
seed_dirs() {
  local d
  for d in "fuzz/corpus/$1" "fuzz/regressions/$1"; do
    [ -d "$d" ] && printf '%s\n' "$d"
  done
  return 0
}

# Options shared by both modes: bounded time and memory per input, a dictionary if present.
# The command loop reads lines in pieces of 4095 characters: its inputs may be long enough to
# hold a line across three pieces and more besides, so that the borders can be reached.
common_opts() {
  local max_len=8192
  [ "$1" = command ] && max_len=20480
  local opts=(-timeout=10 -rss_limit_mb=2048 -max_len=$max_len)
  [ -f "fuzz/$1.dict" ] && opts+=("-dict=fuzz/$1.dict")
  printf '%s\n' "${opts[@]}"
}

if [ "$mode" = regress ]; then
  failed=0
  for t in "${targets[@]}"; do
    mapfile -t dirs < <(seed_dirs "$t")
    mapfile -t opts < <(common_opts "$t")
    n=0
    for d in "${dirs[@]}"; do n=$((n + $(find "$d" -type f | wc -l))); done
    log=$(mktemp)
    artifacts=$(mktemp -d)
    if "$build/${t}_fuzz" "${opts[@]}" -runs=0 -artifact_prefix="$artifacts/" "${dirs[@]}" >"$log" 2>&1; then
      printf '%-12s %6d inputs  ok\n' "$t" "$n"
    else
      printf '%-12s %6d inputs  FAILED\n' "$t" "$n"
      grep -E 'ERROR|FUZZ CHECK|SUMMARY|Running|Test unit written' "$log" | head -20 | sed 's/^/    /'
      failed=1
    fi
    rm -rf "$log" "$artifacts"
  done
  exit $failed
fi

# Crashes, timeouts, memory exhaustion and leaks; libFuzzer's notes on slow inputs are not
# findings.
count_findings() {
  find "$1" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l
}

# Fuzzing: each target runs in its own subshell; a crash ends a libFuzzer run, so the target is
# started again until its time is used up (at most 20 findings per target).
fuzz_one() {
  local t=$1 bin="$build/${t}_fuzz" work="$build/corpus/$t" findings="$build/findings/$t"
  local logdir="$build/logs/$t" execs=0 found=0 runs=0 start now left
  mkdir -p "$work" "$findings" "$logdir"
  mapfile -t dirs < <(seed_dirs "$t")
  mapfile -t opts < <(common_opts "$t")
  start=$(date +%s)
  while :; do
    now=$(date +%s)
    left=$((seconds - (now - start)))
    [ "$left" -gt 0 ] && [ "$found" -lt 20 ] || break
    runs=$((runs + 1))
    local log="$logdir/run$runs.log"
    local before
    before=$(count_findings "$findings")
    "$bin" "${opts[@]}" -max_total_time="$left" -print_final_stats=1 \
      -artifact_prefix="$findings/" "$work" "${dirs[@]}" >"$log" 2>&1 || true
    local n
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    [ -n "$n" ] || n=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -1)
    execs=$((execs + ${n:-0}))
    local after
    after=$(count_findings "$findings")
    found=$((found + after - before))
    # A run that ends early without a new artifact would only repeat itself.
    if [ "$after" -eq "$before" ] && ! grep -q '^Done' "$log"; then break; fi
  done
  if [ "$merge" = 1 ] && [ -n "$(ls -A "$work")" ]; then
    mkdir -p "fuzz/corpus/$t"
    "$bin" "${opts[@]}" -merge=1 "fuzz/corpus/$t" "$work" >"$logdir/merge.log" 2>&1 || true
  fi
  printf '%s %s %s %s\n' "$t" "$execs" "$found" "$runs" >"$logdir/summary"
}

echo "fuzzing ${targets[*]} for ${seconds}s each, $parallel at a time"
running=0
for t in "${targets[@]}"; do
  rm -f "$build/logs/$t/summary"
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

printf '\n%-12s %12s %9s  %s\n' target executions findings artifacts
total=0
status=0
for t in "${targets[@]}"; do
  read -r _ execs found _ <"$build/logs/$t/summary"
  total=$((total + execs))
  printf '%-12s %12d %9d  %s\n' "$t" "$execs" "$found" "$build/findings/$t/"
  [ "$found" -eq 0 ] || status=1
done
printf '%-12s %12d\n' total "$total"
if [ $status -ne 0 ]; then
  echo
  echo "reproduce a finding with: $build/TARGET_fuzz FILE"
fi
exit $status
}
