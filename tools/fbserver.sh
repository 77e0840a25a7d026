#!/usr/bin/env bash
# A private Firebird 3 server on loopback for the tests labelled "server".
#
#   tools/fbserver.sh start STATE_DIR   # prints KMJPK_FB_HOST=..., KMJPK_FB_PORT=...,
#                                       # KMJPK_FB_SYSDBA_PASSWORD=... on stdout
#   tools/fbserver.sh stop STATE_DIR    # stops it and removes what start made
#
# The server is the Debian package's binary, but it runs from a private root
# (the FIREBIRD variable) in STATE_DIR: a copy of the package's configuration
# with its own port (3050, or the next free one), bound to 127.0.0.1, its own
# copy of the security database (a fresh SYSDBA password, and the warehouse
# account NL_NVVVQ / 58LiraP24) and its own lock folder. The system's
# configuration and security database are never changed. Every wait is
# bounded; progress and errors go to stderr so that stdout can be sourced.
set -euo pipefail

readonly WAREHOUSE_USER=NL_NVVVQ
readonly WAREHOUSE_PASSWORD=58LiraP24
readonly START_WAIT_SECONDS=30
readonly STOP_WAIT_SECONDS=15

say() { echo "fbserver: $*" >&2; }
die() { say "$*"; exit 1; }

usage() {
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
}

[ $# -eq 2 ] || usage
ACTION=$1
case "$ACTION" in
  start) mkdir -p "$2" ;;
  stop) [ -d "$2" ] || exit 0 ;;
  *) usage ;;
esac
STATE_DIR=$(cd "$2" && pwd)
ROOT=$STATE_DIR/root
PID_FILE=$STATE_DIR/firebird.pid
unset ISC_USER ISC_PASSWORD FIREBIRD FIREBIRD_LOCK FIREBIRD_TMP

find_first() {
  local f
  for f in "$@"; do
    if [ -e "$f" ]; then echo "$f"; return 0; fi
  done
  return 1
}

server_binary() {
  find_first ${KMJPK_FIREBIRD_BIN:+"$KMJPK_FIREBIRD_BIN"} /usr/sbin/firebird \
    /usr/lib/*/firebird/3.0/bin/firebird /opt/firebird/bin/firebird \
    || command -v firebird || return 1
}

isql_binary() {
  command -v isql-fb || find_first /usr/bin/isql-fb /opt/firebird/bin/isql || return 1
}

# True when the process of the pid file is alive and is a Firebird server.
running_pid() {
  [ -f "$PID_FILE" ] || return 1
  local pid
  pid=$(cat "$PID_FILE" 2>/dev/null || true)
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q firebird || return 1
  echo "$pid"
}

port_in_use() {
  # A connection that succeeds means somebody listens there.
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

stop_server() {
  local pid waited=0
  if pid=$(running_pid); then
    kill -TERM "$pid" 2>/dev/null || true
    while kill -0 "$pid" 2>/dev/null && [ $waited -lt $((STOP_WAIT_SECONDS * 10)) ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
      say "server $pid did not stop in ${STOP_WAIT_SECONDS}s, killing it"
      kill -KILL "$pid" 2>/dev/null || true
      sleep 0.5
    fi
  fi
  # Only what start made; the folder itself goes when nothing else is in it.
  rm -rf "$ROOT" "$PID_FILE" "$STATE_DIR/probe.fdb" "$STATE_DIR/firebird.out"
  rmdir "$STATE_DIR" 2>/dev/null || true
}

# Runs isql-fb with a bounded time; the SQL comes on stdin.
isql() {
  timeout 20 "$ISQL" -q -b "$@"
}

start_server() {
  local fb_bin conf_dir msg_file sec_db port sysdba_pw pid waited
  [ "$(id -u)" -eq 0 ] || say "warning: not root; the package's security database may be unreadable"
  fb_bin=$(server_binary) || die "no Firebird server binary (package firebird3.0-server)"
  ISQL=$(isql_binary) || die "no isql-fb (package firebird3.0-utils)"
  conf_dir=$(find_first /etc/firebird/3.0 /opt/firebird) || die "no Firebird configuration folder"
  msg_file=$(find_first /usr/lib/*/firebird/3.0/firebird.msg /opt/firebird/firebird.msg) \
    || die "no firebird.msg"
  sec_db=$(find_first /var/lib/firebird/3.0/system/security3.fdb /opt/firebird/security3.fdb) \
    || die "no security3.fdb to copy"

  # A leftover from an earlier run is stopped and cleared first.
  stop_server
  mkdir -p "$ROOT/lock" "$ROOT/tmp"

  port=3050
  while port_in_use "$port"; do
    port=$((port + 1))
    [ $port -le 3150 ] || die "no free port between 3050 and 3150"
  done

  local f
  for f in firebird.conf databases.conf plugins.conf fbtrace.conf; do
    if [ -e "$conf_dir/$f" ]; then cp "$conf_dir/$f" "$ROOT/$f"; fi
  done
  [ -f "$ROOT/firebird.conf" ] || die "no firebird.conf in $conf_dir"
  ln -s "$msg_file" "$ROOT/firebird.msg"
  # The engine loads modules named relative to its root ($(root)/intl/fbintl
  # in fbintl.conf, UDFs, and on non-Debian layouts its plugins), so they
  # must be there - as real files, not symbolic links. The Firebird 3.0
  # packaged here (3.0.11) looks a module's entry points up with dlsym()
  # and rejects them when the file they come from (dladdr: the path given
  # to dlopen) differs from the module's resolved path (realpath). Through
  # a link the two differ, the character set module yields nothing, and
  # every attach with a connection character set such as WIN1250 is refused
  # ("CHARACTER SET WIN1250 is not defined"). So intl/, UDF/ and plugins/
  # are copied with links dereferenced (about 10 MB). lib/ stays a link:
  # the package's own lib/ holds only links to the system's libraries,
  # which the engine follows to their real files anyway.
  local lib_root d
  lib_root=$(dirname "$msg_file")
  for d in intl UDF plugins; do
    if [ -d "$lib_root/$d" ]; then
      cp -RL "$lib_root/$d" "$ROOT/$d" || die "cannot copy $lib_root/$d"
    fi
  done
  if [ -d "$lib_root/lib" ]; then ln -s "$lib_root/lib" "$ROOT/lib"; fi
  cp "$sec_db" "$ROOT/security3.fdb"
  chmod 600 "$ROOT/security3.fdb"
  # SecurityDatabase is what every database here (the security copy
  # included) authenticates against: without it the accounts below would
  # land in the system's security database.
  sed -i -E '/^[[:space:]]*(RemoteServicePort|RemoteBindAddress|RemoteServiceName|SecurityDatabase)[[:space:]]*=/d' \
    "$ROOT/firebird.conf"
  {
    echo ""
    echo "# Private test server (tools/fbserver.sh)"
    echo "RemoteServicePort = $port"
    echo "RemoteBindAddress = 127.0.0.1"
    echo "SecurityDatabase = $ROOT/security3.fdb"
  } >> "$ROOT/firebird.conf"
  # The alias keeps its block ({ RemoteAccess = false ... }); only its path changes.
  touch "$ROOT/databases.conf"
  if grep -qE '^[[:space:]]*security\.db[[:space:]]*=' "$ROOT/databases.conf"; then
    sed -i -E "s|^([[:space:]]*security\.db[[:space:]]*=).*|\1 $ROOT/security3.fdb|" "$ROOT/databases.conf"
  else
    printf 'security.db = %s\n{\n\tRemoteAccess = false\n}\n' "$ROOT/security3.fdb" >> "$ROOT/databases.conf"
  fi

  export FIREBIRD="$ROOT" FIREBIRD_LOCK="$ROOT/lock" FIREBIRD_TMP="$ROOT/tmp"

  # Accounts, set in the private security database through the embedded
  # engine before the server opens it.
  sysdba_pw=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n' | cut -c1-12)
  printf "create or alter user %s password '%s';\nalter user SYSDBA password '%s';\ncommit;\n" \
    "$WAREHOUSE_USER" "$WAREHOUSE_PASSWORD" "$sysdba_pw" \
    | isql -user SYSDBA "$ROOT/security3.fdb" >&2 \
    || die "cannot set up the accounts in the private security database"

  # A database to probe the server with.
  printf "create database '%s' user '%s' password '%s' default character set WIN1250;\ncommit;\n" \
    "$STATE_DIR/probe.fdb" "$WAREHOUSE_USER" "$WAREHOUSE_PASSWORD" \
    | isql >&2 || die "cannot create the probe database"

  setsid "$fb_bin" > "$STATE_DIR/firebird.out" 2>&1 < /dev/null &
  pid=$!
  echo "$pid" > "$PID_FILE"

  waited=0
  until echo "select 1 from rdb\$database;" \
      | timeout 5 "$ISQL" -q -user "$WAREHOUSE_USER" -password "$WAREHOUSE_PASSWORD" \
          "127.0.0.1/$port:$STATE_DIR/probe.fdb" > /dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
      cat "$STATE_DIR/firebird.out" >&2 || true
      rm -f "$PID_FILE"
      die "the server exited at start"
    fi
    waited=$((waited + 1))
    if [ $waited -ge $((START_WAIT_SECONDS * 4)) ]; then
      stop_server
      die "the server did not accept connections on 127.0.0.1:$port within ${START_WAIT_SECONDS}s"
    fi
    sleep 0.25
  done

  echo "select 1 from rdb\$database;" \
    | timeout 10 "$ISQL" -q -user SYSDBA -password "$sysdba_pw" "127.0.0.1/$port:$STATE_DIR/probe.fdb" \
      > /dev/null 2>&1 || { stop_server; die "SYSDBA cannot log in through the server"; }

  # The warehouse databases are read with connection character set WIN1250;
  # a server without its character set module refuses exactly that.
  local out
  if ! out=$(echo "select 1 from rdb\$database;" \
      | timeout 10 "$ISQL" -q -b -ch WIN1250 -user "$WAREHOUSE_USER" -password "$WAREHOUSE_PASSWORD" \
          "127.0.0.1/$port:$STATE_DIR/probe.fdb" 2>&1); then
    echo "$out" >&2
    stop_server
    die "the server refuses connections with character set WIN1250"
  fi

  say "server $pid listening on 127.0.0.1:$port (state in $STATE_DIR)"
  echo "KMJPK_FB_HOST=127.0.0.1"
  echo "KMJPK_FB_PORT=$port"
  echo "KMJPK_FB_SYSDBA_PASSWORD=$sysdba_pw"
}

case "$ACTION" in
  start) start_server ;;
  stop) stop_server ;;
  *) usage ;;
esac
