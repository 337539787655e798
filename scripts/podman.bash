# shellcheck shell=bash
# podman as the image checks and the benchmark run it (scripts/image-check, scripts/recipe-check,
# scripts/bench): with a configuration, storage and state of their own under one folder, so that the
# machine's podman settings and images are neither used nor changed. runc and the cgroupfs manager,
# vfs storage and no default ulimits: what a sandbox without systemd, overlay mounts or the right to
# raise limits allows (podman's defaults, crun and ulimits, are refused there). No registry is named,
# so an image that isn't loaded is never fetched.

# podman_setup DIR: writes the configuration under DIR and exports the variables podman reads.
podman_setup() {
  local dir=$1
  mkdir -p "$dir/root" "$dir/run"
  cat >"$dir/containers.conf" <<'CONF'
[containers]
default_ulimits = []
log_driver = "k8s-file"

[engine]
runtime = "runc"
cgroup_manager = "cgroupfs"
events_logger = "file"
CONF
  cat >"$dir/storage.conf" <<CONF
[storage]
driver = "vfs"
runroot = "$dir/run"
graphroot = "$dir/root"
CONF
  cat >"$dir/registries.conf" <<'CONF'
unqualified-search-registries = []
short-name-mode = "disabled"
CONF
  export CONTAINERS_CONF="$dir/containers.conf" CONTAINERS_STORAGE_CONF="$dir/storage.conf"
  export CONTAINERS_REGISTRIES_CONF="$dir/registries.conf"
}

# podman_teardown DIR: removes every container and image of DIR's storage, then DIR.
podman_teardown() {
  local dir=$1
  [[ -f "$dir/storage.conf" ]] || return 0
  podman rm -a -f >/dev/null 2>&1 || true
  podman system reset -f >/dev/null 2>&1 || true
  rm -rf --one-file-system "$dir"
}
