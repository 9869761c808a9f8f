#!/usr/bin/env bash
# Runs a test program as an ordinary user: as root through setpriv with the
# uid and gid of "nobody", otherwise as it is.
set -euo pipefail
if [[ $(id -u) -eq 0 ]]; then
  exec setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all -- "$@"
fi
exec "$@"
