#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the class tests, in a folder of its
# own, listening on 127.0.0.1 (TLS with a certificate of its own CA) and on
# a socket in that folder.
#
# The cluster itself lives in a folder of its own under /tmp (DIR/where
# names it), since the server's user may not enter the folders above DIR.
#
#   pg_cluster.sh start DIR   prints the port; DIR/env holds PGHOST (the
#                             socket folder), PGPORT and PGUSER (the
#                             superuser "admin", trusted on the socket only),
#                             DIR/tls/ca.crt the right CA and
#                             DIR/tls/other-ca.crt one that signed nothing.
#   pg_cluster.sh stop DIR    stops it (immediately) and removes it.
#   pg_cluster.sh halt DIR    stops it (immediately) and keeps it;
#   pg_cluster.sh restart DIR starts it again on the same port.
#
# The server refuses to run as root: under root it runs as the user
# postgres (made by Debian's postgresql package).
set -euo pipefail
action=$1 top=$2
dir=""
if [ -f "$top/where" ]; then dir=$(cat "$top/where"); fi
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -n "$bin" ] && [ -x "$bin/pg_ctl" ] || { echo "pg_cluster: PostgreSQL is not installed" >&2; exit 77; }

as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

ctl() { as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 "$@" >/dev/null; }

make_tls() {
  local t=$dir/tls
  mkdir -p "$t"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Class test CA" \
    -keyout "$t/ca.key" -out "$t/ca.crt" 2>/dev/null
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Another CA" \
    -keyout "$t/other-ca.key" -out "$t/other-ca.crt" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$t/server.key" -out "$t/server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$t/san.ext"
  openssl x509 -req -in "$t/server.csr" -CA "$t/ca.crt" -CAkey "$t/ca.key" \
    -CAcreateserial -days 2 -extfile "$t/san.ext" -out "$t/server.crt" 2>/dev/null
  chmod 600 "$t/server.key"
}

case $action in
start)
  # A cluster left by an earlier run of the same tests goes first.
  if [ -n "$dir" ] && [ -f "$dir/data/postmaster.pid" ]; then ctl stop -m immediate || true; fi
  if [ -n "$dir" ]; then rm -rf "$dir"; fi
  mkdir -p "$top"
  dir=$(mktemp -d /tmp/tappora-pg-XXXXXX)
  echo "$dir" >"$top/where"
  chmod 755 "$dir"
  make_tls
  mkdir -p "$dir/sock"
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres "$dir/sock" "$dir/tls"; fi
  if [ "$(id -u)" -eq 0 ]; then chown postgres "$dir"; fi
  as_server "$bin/initdb" -D "$dir/data" -U admin -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
  cat >"$dir/data/pg_hba.conf" <<HBA
local all admin trust
host all all 127.0.0.1/32 scram-sha-256
HBA
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$(( (RANDOM % 20000) + 30000 + attempt ))
    cat >"$dir/data/postgresql.auto.conf" <<CONF
port = $port
listen_addresses = '127.0.0.1'
unix_socket_directories = '$dir/sock'
ssl = on
ssl_cert_file = '$dir/tls/server.crt'
ssl_key_file = '$dir/tls/server.key'
password_encryption = 'scram-sha-256'
fsync = off
max_connections = 120
CONF
    if ctl start; then
      printf 'PGHOST=%s\nPGPORT=%s\nPGUSER=admin\nCLUSTER=%s\n' "$dir/sock" "$port" "$dir" \
        >"$top/env"
      echo "$port"
      exit 0
    fi
  done
  echo "pg_cluster: the server did not start" >&2
  cat "$dir/server.log" >&2 || true
  exit 1
  ;;
stop)
  if [ -n "$dir" ]; then
    ctl stop -m immediate || true
    rm -rf "$dir" "$top/where"
  fi
  ;;
halt) ctl stop -m immediate ;;
restart) ctl start ;;
*) echo "usage: pg_cluster.sh start|stop|halt|restart DIR" >&2; exit 2 ;;
esac
