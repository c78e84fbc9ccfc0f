#!/usr/bin/env bash
# Tours the client: its own help and version, `config`, and the service
# commands against the stand-in service on a free loopback port.
set -euo pipefail
build=${1:-build/release}
tw="$build/tracewell"
standin="$build/tests/tracewell-standin"

show() {
  printf '\n\033[1m$ %s\033[0m\n' "$*"
  set +e
  "$@"
  local status=$?
  set -e
  printf '\033[2m(exit status %d)\033[0m\n' "$status"
}

show "$tw" --help
show "$tw" --version
show "$tw" config
show env KICAD_SERVICE_API=http://127.0.0.1:9999/ "$tw" config

workdir=$(mktemp -d)
"$standin" > "$workdir/standin.url" &
standin_pid=$!
trap 'kill $standin_pid 2>/dev/null; wait $standin_pid 2>/dev/null; rm -rf "$workdir"' EXIT
for _ in $(seq 50); do [ -s "$workdir/standin.url" ] && break; sleep 0.1; done
url=$(head -n1 "$workdir/standin.url")
export KICAD_SERVICE_API=$url
echo
echo "Stand-in service at $url (a local stand-in for trying the client offline, not the real service)"

show "$tw" config
show "$tw" health
show "$tw" version
