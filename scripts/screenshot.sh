#!/usr/bin/env bash
# Takes the README's picture of the window: starts it under Xvfb with a fresh program folder and
# saves docs/window.png. Needs xvfb and imagemagick (import).
set -euo pipefail
cd "$(dirname "$0")/.."
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
AMBREL_HOME="$home" xvfb-run -a -s "-screen 0 1024x700x24" bash -c '
  build/bin/ambrel & pid=$!
  sleep 3
  import -window root -crop 930x640+0+0 docs/window.png
  kill -TERM $pid; wait $pid'
echo "wrote docs/window.png"
