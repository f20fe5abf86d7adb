#!/usr/bin/env bash
# Builds the release packages into dist/: Debian packages for amd64 (native), i386 and armhf
# (cross compilers), and a zip for 64-bit Windows. dist/ then holds the packages of this run
# only; tools/package-check.sh tests them.
#
# usage: tools/package.sh [--reuse] [TARGET...]
#   TARGET   amd64, i386, armhf, win64 (default: all four)
#   --reuse  package from the build directories of the README's commands where they are Release
#            builds without sanitizers: build/ (amd64) and build-<target>/ (tools/cross/); else,
#            and without --reuse, the engine alone is built in build-pkg-<target>/.
#
# Missing toolchains are installed with apt-get; a target whose toolchain cannot be installed is
# reported as skipped. Exit status: 0 when every package that could be made was made, 77 when
# none could (nothing installable), anything else on a failure.
# Environment: JOBS (parallel build jobs), VORKIN_WERROR (ON by default) for fresh builds.
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=cross/common.sh
source "$root/tools/cross/common.sh"
dist="$root/dist"

reuse=0
if [ "${1:-}" = "--reuse" ]; then
  reuse=1
  shift
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(amd64 i386 armhf win64)

cores="$(nproc 2>/dev/null || echo 2)"
jobs="${JOBS:-$((cores < 8 ? cores : 8))}"

# The cache value of a CMake variable in a build directory (empty when unset).
cache_value() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" 2>/dev/null | head -n 1
}

# package TARGET: builds one package into dist/. Run in a subshell, so that the package
# installation can end it with status 77.
package() {
  local target="$1" toolchain="" packages=(cmake make dpkg-dev)
  case "$target" in
    amd64) packages+=(g++) ;;
    i386) toolchain=i686-linux-gnu.cmake; packages+=(g++-i686-linux-gnu) ;;
    armhf) toolchain=arm-linux-gnueabihf.cmake; packages+=(g++-arm-linux-gnueabihf qemu-user) ;;
    # wine runs the engine that makes book.bin.
    win64) toolchain=x86_64-w64-mingw32.cmake; packages+=(g++-mingw-w64-x86-64-posix wine wine64) ;;
    *) echo "unknown target: $target (amd64, i386, armhf, win64)"; return 2 ;;
  esac
  vorkin_require_packages "${packages[@]}"

  local dir="" toolchain_path=""
  [ -n "$toolchain" ] && toolchain_path="$root/tools/cross/$toolchain"
  if [ "$reuse" = 1 ]; then
    local candidate="$root/build"
    [ "$target" != amd64 ] && candidate="$root/build-$target"
    if [ -f "$candidate/CMakeCache.txt" ] &&
       [ "$(cache_value "$candidate" CMAKE_BUILD_TYPE)" = Release ] &&
       [ "$(cache_value "$candidate" VORKIN_SANITIZE)" != ON ] &&
       [ "$(cache_value "$candidate" CMAKE_TOOLCHAIN_FILE)" = "$toolchain_path" ]; then
      dir="$candidate"
      echo "reusing $dir"
      # Reconfigured as it is, so that it has the packaging rules.
      cmake -S "$root" -B "$dir" >/dev/null || return 1
    fi
  fi
  if [ -z "$dir" ]; then
    dir="$root/build-pkg-$target"
    local args=(-DCMAKE_BUILD_TYPE=Release -DVORKIN_TESTS=OFF -DVORKIN_WERROR="${VORKIN_WERROR:-ON}"
                -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
    [ -n "$toolchain_path" ] && args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain_path")
    cmake -S "$root" -B "$dir" "${args[@]}" >/dev/null || return 1
  fi
  cmake --build "$dir" -j "$jobs" || return 1
  (cd "$dir" && cpack -D CPACK_OUTPUT_FILE_PREFIX="$dist") || return 1
}

mkdir -p "$dist"
rm -f "$dist"/vorkin_*.deb "$dist"/vorkin-*.zip

package_target() { (package "$1"); }
vorkin_each_target package_target "${targets[@]}"
rm -rf "$dist/_CPack_Packages"
echo "=== packages in $dist:"
(cd "$dist" && ls -l vorkin_*.deb vorkin-*.zip 2>/dev/null) || true
if [ ${#VORKIN_SKIPPED_TARGETS[@]} -ne 0 ]; then
  echo "=== packages skipped (toolchain not installable): ${VORKIN_SKIPPED_TARGETS[*]}"
  [ ${#VORKIN_SKIPPED_TARGETS[@]} -eq ${#targets[@]} ] && exit "$VORKIN_SKIPPED"
fi
exit 0
