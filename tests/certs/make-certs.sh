#!/usr/bin/env bash
# Makes the loopback test certificates: a test root (its key is thrown away),
# a server certificate for 127.0.0.1 and localhost signed by it, and a
# self-signed certificate that no build trusts.
set -euo pipefail
cd "$(dirname "$0")"
openssl req -x509 -newkey rsa:2048 -nodes -keyout test-root.key -out test-root.pem -days 36500 \
  -subj "/CN=tracewell test root" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost"
printf "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" > ext.cnf
openssl x509 -req -in server.csr -CA test-root.pem -CAkey test-root.key -CAcreateserial -out server.pem \
  -days 36500 -extfile ext.cnf
openssl req -x509 -newkey rsa:2048 -nodes -keyout self-signed.key -out self-signed.pem -days 36500 \
  -subj "/CN=localhost" -addext "subjectAltName=IP:127.0.0.1,DNS:localhost"
rm -f server.csr ext.cnf test-root.srl test-root.key
