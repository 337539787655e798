# shellcheck shell=bash
# A private apt configuration for the portable builds: the same archives as the machine's own sources,
# with lists and downloads under a folder of the build, so that nothing of the machine's apt state
# changes (no `dpkg --add-architecture`, no lists of /var/lib/apt touched).
# Sourced by scripts/portable-curl (source packages) and scripts/portable-sysroot (another
# architecture's binary packages). `private_apt DIR TYPE [ARCH]` writes the sources under DIR for TYPE
# (deb or deb-src), reads their lists, and fills the array `apt_options` for apt-get and apt-cache.

private_apt() {
  local apt=$1 type=$2 arch=${3:-} source
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  : >"$apt/sources.list"
  rm -f "$apt/sources.list.d/"*
  if [[ -f /etc/apt/sources.list ]]; then
    sed -n "s/^[[:space:]]*deb[[:space:]]/$type /p" /etc/apt/sources.list >>"$apt/sources.list"
  fi
  for source in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$source" ]] || continue
    sed "s/^Types:.*/Types: $type/" "$source" >"$apt/sources.list.d/$(basename "$source")"
  done
  for source in /etc/apt/sources.list.d/*.list; do
    [[ -f "$source" ]] || continue
    sed -n "s/^[[:space:]]*deb[[:space:]]/$type /p" "$source" >>"$apt/sources.list"
  done
  apt_options=(
    -o "Dir::Etc::sourcelist=$apt/sources.list" -o "Dir::Etc::sourceparts=$apt/sources.list.d"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
    -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
    -o "APT::Sandbox::User=$(id -un)" -o "Debug::NoLocking=true"
  )
  # Another architecture's packages alone: apt reads only that architecture's lists, and its
  # dependency resolution never mixes them with this machine's installed packages.
  if [[ -n "$arch" ]]; then
    apt_options+=(-o "APT::Architecture=$arch" -o "APT::Architectures=$arch"
                  -o "Dir::State::status=$apt/status")
    : >"$apt/status"
  fi
  apt-get "${apt_options[@]}" -qq update
}
