#!/usr/bin/env bash
# The browser build: the engine compiled to WebAssembly with the distribution's emscripten,
# its book made by a native build of the engine, and the page bundled with esbuild, laid out
# in dist/web (serve it with tools/serve-web.py). Installs what it lacks, as the cross build
# scripts do, and ends with status 77 when it cannot.
#   tools/build-web.sh [--test]
# --test also builds the engine's unit tests and vorkin_signature for WebAssembly and runs
# them under node: the search signature must give the native node counts. Environment: BUILD_DIR
# (default build-web), JOBS, VORKIN_WEB_OUT (default dist/web), VORKIN_WEB_BOOK (a book.bin
# to take instead of making one), VORKIN_WERROR (default ON: compiler warnings are errors).
source "$(dirname "$0")/cross/common.sh"
cd "$VORKIN_ROOT"
tests=OFF
[ "${1:-}" = --test ] && tests=ON

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "skipped: the browser build needs Node.js and npm on PATH"
  exit "$VORKIN_SKIPPED"
fi
vorkin_require_packages cmake make g++ emscripten node-acorn
# Debian's emscripten finds its JavaScript parser among the distribution's Node modules.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

build="${BUILD_DIR:-$VORKIN_ROOT/build-web}"
out="${VORKIN_WEB_OUT:-$VORKIN_ROOT/dist/web}"
cores="$(nproc 2>/dev/null || echo 2)"
jobs="${JOBS:-$((cores < 8 ? cores : 8))}"

# The emulator emcmake names may carry flags today's node refuses; node itself runs the tests.
emcmake cmake -S . -B "$build/engine" -DCMAKE_BUILD_TYPE=Release -DVORKIN_TESTS="$tests" \
  -DVORKIN_BOOK_BIN=OFF -DVORKIN_WERROR="${VORKIN_WERROR:-ON}" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" >/dev/null
if [ "$tests" = ON ]; then
  cmake --build "$build/engine" -j "$jobs"
  # One at a time: every WebAssembly process has the same pid, which some tests name their
  # scratch files after.
  ctest --test-dir "$build/engine" --output-on-failure
  cmake --build "$build/engine" --target signature  # vorkin_signature.js under node
else
  cmake --build "$build/engine" -j "$jobs" --target vorkin
fi

# book.bin has the same bytes on every target; the native engine makes it as it does for
# the packages. VORKIN_WEB_BOOK names one made already (CI's native build has it).
book="${VORKIN_WEB_BOOK:-}"
if [ -z "$book" ] || [ ! -f "$book" ]; then
  cmake -S . -B "$build/native" -DCMAKE_BUILD_TYPE=Release -DVORKIN_TESTS=OFF >/dev/null
  cmake --build "$build/native" -j "$jobs" --target vorkin_book
  book="$build/native/packaging/book.bin"
fi

(cd web && npm ci --no-audit --no-fund --loglevel=error)
node web/build.mjs --engine "$build/engine" --book "$book" --out "$out"
