#!/usr/bin/env bash
# Rebuilds certs/roots.pem, the root certificates compiled into tracewell, from
# the Mozilla set that Debian's ca-certificates package ships. Only the Mozilla
# files are taken, never the machine's local additions, so the result is the
# same on every machine with the same package version.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=/usr/share/ca-certificates/mozilla
if [ ! -d "$dir" ]; then
  echo "refresh-roots: $dir is missing; install the ca-certificates package" >&2
  exit 1
fi
out="$here/certs/roots.pem"
version=$(dpkg-query -W -f='${Version}' ca-certificates 2>/dev/null || echo unknown)
{
  echo "# Mozilla root certificates as shipped by Debian ca-certificates $version"
  for f in "$dir"/*.crt; do
    echo "# $(basename "$f" .crt)"
    cat "$f"
  done
} > "$out.new"
mv "$out.new" "$out"
echo "refresh-roots: $(grep -c 'BEGIN CERTIFICATE' "$out") certificates written to certs/roots.pem"
