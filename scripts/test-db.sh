#!/usr/bin/env bash
# A private MariaDB server for the tests: a temporary data folder, a unix socket in it, a free
# loopback port, a database and a user with a password. Nothing else is touched.
#   bash scripts/test-db.sh start DIR   starts it and writes DIR/env (shell variables)
#   bash scripts/test-db.sh stop DIR    stops it and removes DIR
set -euo pipefail
action="${1:-}"
dir="${2:-}"
[ -n "$action" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

case "$action" in
start)
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  user="$(id -un)"
  # A loopback port nobody listens on.
  while :; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
  done
  mariadb-install-db --no-defaults --datadir="$dir/data" --user="$user" --auth-root-authentication-method=normal \
    --skip-test-db >"$dir/install.log" 2>&1
  mariadbd --no-defaults --datadir="$dir/data" --socket="$dir/sock" --port="$port" --bind-address=127.0.0.1 \
    --user="$user" --pid-file="$dir/pid" --log-error="$dir/error.log" --innodb-buffer-pool-size=128M \
    --innodb-log-file-size=256M --innodb-flush-log-at-trx-commit=2 --local-infile=1 >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    mariadb-admin --no-defaults --socket="$dir/sock" -u root ping >/dev/null 2>&1 && break
    sleep 0.1
  done
  mariadb-admin --no-defaults --socket="$dir/sock" -u root ping >/dev/null
  password="test-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
  mariadb --no-defaults --socket="$dir/sock" -u root <<SQL
CREATE DATABASE ambrel_test CHARACTER SET utf8mb4;
CREATE USER 'ambrel'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER 'ambrel'@'localhost' IDENTIFIED BY '$password';
GRANT ALL ON ambrel_test.* TO 'ambrel'@'127.0.0.1';
GRANT ALL ON ambrel_test.* TO 'ambrel'@'localhost';
SQL
  cat >"$dir/env" <<ENV
AMBREL_TEST_MYSQL_PORT=$port
AMBREL_TEST_MYSQL_SOCKET=$dir/sock
AMBREL_TEST_MYSQL_DATABASE=ambrel_test
AMBREL_TEST_MYSQL_USER=ambrel
AMBREL_TEST_MYSQL_PASSWORD=$password
ENV
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    mariadb-admin --no-defaults --socket="$dir/sock" -u root shutdown >/dev/null 2>&1 || kill "$(cat "$dir/pid")" 2>/dev/null || true
    for _ in $(seq 1 100); do [ -f "$dir/pid" ] || break; sleep 0.1; done
  fi
  rm -rf "$dir"
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
