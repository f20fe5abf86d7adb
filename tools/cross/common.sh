# Shared by the cross build scripts: package installation, the run over several targets, and
# configure, build and test.
# Sourced, not run. Environment:
#   BUILD_DIR      build directory (default: build-<target> in the source tree)
#   JOBS           parallel build and test jobs (default: the number of cores, at most 8)
#   VORKIN_WERROR  ON (default) or OFF: warnings as errors

set -euo pipefail

VORKIN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Exit status of a build script whose toolchain could not be installed: the caller reports
# the target as skipped rather than failed.
VORKIN_SKIPPED=77

# Installs the Debian packages not installed yet (needs root or sudo); when that is impossible
# the script ends with VORKIN_SKIPPED, naming what is missing.
vorkin_require_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null || ! sudo -n true 2>/dev/null; then
      echo "skipped: packages missing and no root to install them: ${missing[*]}"
      exit "$VORKIN_SKIPPED"
    fi
    sudo=(sudo -n)
  fi
  echo "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q ||
     ! "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"; then
    echo "skipped: could not install ${missing[*]}"
    exit "$VORKIN_SKIPPED"
  fi
}

# vorkin_each_target COMMAND TARGET...: runs COMMAND TARGET for one target after the other. A
# target whose run ends with VORKIN_SKIPPED is added to VORKIN_SKIPPED_TARGETS; any other
# failure ends the script with its status.
vorkin_each_target() {
  local command="$1" target status
  shift
  VORKIN_SKIPPED_TARGETS=()
  for target in "$@"; do
    echo "=== $target"
    status=0
    "$command" "$target" || status=$?
    if [ "$status" -eq "$VORKIN_SKIPPED" ]; then
      VORKIN_SKIPPED_TARGETS+=("$target")
    elif [ "$status" -ne 0 ]; then
      echo "=== $target failed (status $status)"
      exit "$status"
    fi
  done
}

# vorkin_build_and_test TARGET TOOLCHAIN_FILE [CMAKE_ARGS...]
vorkin_build_and_test() {
  local target="$1" toolchain="$2"
  shift 2
  local dir="${BUILD_DIR:-$VORKIN_ROOT/build-$target}"
  local cores
  cores="$(nproc 2>/dev/null || echo 2)"
  local jobs="${JOBS:-$((cores < 8 ? cores : 8))}"
  cmake -S "$VORKIN_ROOT" -B "$dir" \
    -DCMAKE_TOOLCHAIN_FILE="$VORKIN_ROOT/tools/cross/$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DVORKIN_WERROR="${VORKIN_WERROR:-ON}" \
    "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  # The search signature of this target, through its emulator; fails when it differs from the pin.
  cmake --build "$dir" --target signature
}
