# shellcheck shell=bash
# The local storage server for the scripts that try a built lomars end to end (scripts/package-check,
# scripts/portable-check, scripts/npm-check, the image, recipe and rpm checks): over TLS with a
# certificate authority of its own, demanding a key. The sourcing script defines fail().

# start_storage_server SERVER WORK KEYS [LOG]: starts SERVER storing under WORK/store (and logging each
# request's method and target to LOG), demanding one of KEYS (separated by spaces: a legacy JWT key, a
# publishable or secret key "sb_..."); sets server_pid, base_url (https://127.0.0.1:PORT) and ca_file
# (the authority's certificate, for SSL_CERT_FILE).
# shellcheck disable=SC2034 # server_pid, base_url and ca_file are for the sourcing script
start_storage_server() {
  local server=$1 work=$2 keys=() key log=${4:-}
  for key in $3; do keys+=(--key "$key"); done
  "$server" --dir "$work/store" "${keys[@]}" --ready-file "$work/ready" ${log:+--log "$log"} >"$work/server.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 300); do
    [[ -s "$work/ready" ]] && break
    kill -0 "$server_pid" 2>/dev/null || fail "the storage server exited: $(cat "$work/server.out")"
    sleep 0.1
  done
  [[ -s "$work/ready" ]] || fail "the storage server did not get ready in 30 s"
  base_url=$(head -n 1 "$work/ready")
  ca_file=$(sed -n 's/^ca-file //p' "$work/server.out")
  [[ -n "$ca_file" ]] || fail "the storage server named no CA file: $(cat "$work/server.out")"
}

# stop_storage_server: stops the server start_storage_server started, if any (for an EXIT trap).
stop_storage_server() {
  if [[ -n "${server_pid:-}" ]]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
