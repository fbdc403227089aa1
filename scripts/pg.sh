# A throwaway PostgreSQL 15 cluster in a temporary folder, for the tests of the PostgreSQL path.
# Sourced; moxe_pg_start exports MOXE_TEST_PG, moxe_pg_start_replica adds a streaming replica
# (MOXE_TEST_PG_REPLICA), moxe_pg_stop removes both.
MOXE_PG_BIN=/usr/lib/postgresql/15/bin

moxe_free_port() {
    python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

moxe_pg_start() {
    [ -x "$MOXE_PG_BIN/initdb" ] || { echo "PostgreSQL 15 is not installed; skipping its tests"; return 1; }
    MOXE_PG_DIR=$(mktemp -d /tmp/moxe-pg.XXXXXX)
    local port run=()
    port=$(moxe_free_port)
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$MOXE_PG_DIR"
        run=(runuser -u postgres --)
    fi
    "${run[@]}" "$MOXE_PG_BIN/initdb" -N -D "$MOXE_PG_DIR/data" -U postgres -A trust -E UTF8 \
        --locale=C.UTF-8 >"$MOXE_PG_DIR/initdb.log" 2>&1 || { cat "$MOXE_PG_DIR/initdb.log"; return 1; }
    "${run[@]}" "$MOXE_PG_BIN/pg_ctl" -D "$MOXE_PG_DIR/data" -l "$MOXE_PG_DIR/log" -w \
        -o "-p $port -k $MOXE_PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null ||
        { cat "$MOXE_PG_DIR/log"; return 1; }
    export MOXE_TEST_PG="postgresql://postgres@127.0.0.1:$port/postgres"
    MOXE_PG_PORT=$port
    echo "PostgreSQL test cluster on port $port"
}

# A streaming replica (hot standby) of the cluster of moxe_pg_start, in the same folder:
# pg_basebackup -R, then started on a port of its own. Exports MOXE_TEST_PG_REPLICA; stopped
# and removed by moxe_pg_stop.
moxe_pg_start_replica() {
    [ -n "${MOXE_PG_DIR:-}" ] && [ -n "${MOXE_PG_PORT:-}" ] || { echo "moxe_pg_start first"; return 1; }
    local port run=()
    port=$(moxe_free_port)
    [ "$(id -u)" -eq 0 ] && run=(runuser -u postgres --)
    "${run[@]}" "$MOXE_PG_BIN/pg_basebackup" -h 127.0.0.1 -p "$MOXE_PG_PORT" -U postgres \
        -D "$MOXE_PG_DIR/replica" -R -X stream -c fast >"$MOXE_PG_DIR/basebackup.log" 2>&1 ||
        { cat "$MOXE_PG_DIR/basebackup.log"; return 1; }
    "${run[@]}" "$MOXE_PG_BIN/pg_ctl" -D "$MOXE_PG_DIR/replica" -l "$MOXE_PG_DIR/replica.log" -w \
        -o "-p $port -k $MOXE_PG_DIR -c listen_addresses=127.0.0.1 -c hot_standby=on -c fsync=off" \
        start >/dev/null || { cat "$MOXE_PG_DIR/replica.log"; return 1; }
    export MOXE_TEST_PG_REPLICA="postgresql://postgres@127.0.0.1:$port/postgres"
    echo "PostgreSQL replica on port $port"
}

moxe_pg_stop() {
    [ -n "${MOXE_PG_DIR:-}" ] || return 0
    local run=()
    [ "$(id -u)" -eq 0 ] && run=(runuser -u postgres --)
    [ -d "$MOXE_PG_DIR/replica" ] &&
        "${run[@]}" "$MOXE_PG_BIN/pg_ctl" -D "$MOXE_PG_DIR/replica" -m fast -w stop >/dev/null 2>&1
    "${run[@]}" "$MOXE_PG_BIN/pg_ctl" -D "$MOXE_PG_DIR/data" -m fast -w stop >/dev/null 2>&1
    rm -rf "$MOXE_PG_DIR"
    MOXE_PG_DIR=
    MOXE_PG_PORT=
}
