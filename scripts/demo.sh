#!/usr/bin/env bash
# Tours the client: its own help and version, `config`, and the service
# commands against the stand-in service on a free loopback port.
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
standin="$build/tests/tracewell-standin"
export PATH="$build:$PATH"
tw=tracewell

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
show env KICAD_SERVICE_API=http://127.0.0.1:9999/ tracewell config

workdir=$(mktemp -d)
"$standin" > "$workdir/standin.url" &
standin_pid=$!
trap 'kill $standin_pid 2>/dev/null; wait $standin_pid 2>/dev/null; rm -rf "$workdir"' EXIT
for _ in $(seq 50); do [ -s "$workdir/standin.url" ] && break; sleep 0.1; done
url=$(head -n1 "$workdir/standin.url")
export KICAD_SERVICE_API=$url
echo
echo "Stand-in service at $url (a local stand-in for trying the client offline, not the real service)"

fixtures=$(cd "$(dirname "$0")/../tests/fixtures" && pwd)
out="$workdir/out"
mkdir -p "$out"
cp "$fixtures/board.kicad_pcb" "$fixtures/schematic.kicad_sch" "$out/"
cd "$out"

show "$tw" config
show "$tw" health
show "$tw" version

# Rule checks: the summary, then the raw report.
show "$tw" pcb drc board.kicad_pcb
show "$tw" sch erc schematic.kicad_sch
show "$tw" sch erc schematic.kicad_sch --format json

# Board exports.
show "$tw" pcb export svg board.kicad_pcb --side bottom --out board.svg
show "$tw" pcb export step board.kicad_pcb -F --subst-models --out board.step
show "$tw" pcb export glb board.kicad_pcb --out board.glb
show "$tw" pcb export glb-zup board.kicad_pcb --out board-zup.glb
show "$tw" pcb export gerbers board.kicad_pcb --out fab/gerbers
show ls -l fab/gerbers

# Schematic exports.
show "$tw" sch export svg schematic.kicad_sch --out schematic.svg
show "$tw" sch export pdf schematic.kicad_sch --out schematic.pdf
show "$tw" sch export bom schematic.kicad_sch

# Library lookups.
show "$tw" sym svg Device R --out R.svg
show "$tw" sym fetch Device
show "$tw" fp svg Resistor_SMD R_0603_1608Metric --out R_0603.svg
show "$tw" fp fetch Resistor_SMD R_0603_1608Metric
show "$tw" model fetch Resistor_SMD.3dshapes/R_0603_1608Metric.step --out R_0603.step

# What failures look like, and their exit statuses.
show "$tw" sym fetch NoSuchLibrary
show "$tw" pcb drc missing.kicad_pcb
show env KICAD_SERVICE_API=http://127.0.0.1:9 tracewell health
show "$tw" pcb export svg board.kicad_pcb --side middle
