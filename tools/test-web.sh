#!/usr/bin/env bash
# The browser build's checks: the build itself with the engine's unit tests under node (the
# search signature among them), then the page in headless Chromium from the distribution
# (web/test). Installs what it lacks; ends with status 77, naming what is missing, when it
# cannot.
source "$(dirname "$0")/cross/common.sh"
cd "$VORKIN_ROOT"

status=0
tools/build-web.sh --test || status=$?
[ "$status" -eq 0 ] || exit "$status"

if ! command -v chromium >/dev/null && [ -z "${VORKIN_CHROMIUM:-}" ]; then
  vorkin_require_packages chromium
fi
cd web
npm test
