#!/usr/bin/env bash
# Runs a command on a private Xvfb server (a free display number that the
# server picks itself, so that parallel runs never meet) and stops the server
# afterwards; the command's exit status is the script's.
#   bench/with-xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$fifo"' EXIT
if ! read -r -t 10 number <"$fifo"; then
  echo "with-xvfb.sh: Xvfb did not start (scripts/setup installs it)" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
