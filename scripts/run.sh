#!/usr/bin/env bash
# The run command: installs what is missing, builds, and starts the window. Without a display
# it shows what the engine would work with, through the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/ambrel "$@"
fi
echo "No display: the window needs one (or run: xvfb-run build/bin/ambrel). The command line:" >&2
exec build/bin/ambrel-cli settings
