# shellcheck shell=bash
# What every package and check of one commit reads of the project: its version and the time that
# stands for every date in a package. Sourced by the scripts that build or check one.

project_root=$(realpath "$(dirname "${BASH_SOURCE[0]}")/..")

# The version CMakeLists.txt declares; the script stops, naming itself, when there is none.
project_version() {
  local version
  version=$(sed -n 's/^project(lomars VERSION \([0-9.]*\).*/\1/p' "$project_root/CMakeLists.txt")
  [[ -n $version ]] || { echo "$(basename "$0"): no project version in CMakeLists.txt" >&2; return 1; }
  echo "$version"
}

# The last commit's time; outside a git checkout, the changelog's newest entry's. The default of
# SOURCE_DATE_EPOCH, so that two builds of one commit are the same bytes.
commit_time() {
  git -C "$project_root" log -1 --format=%ct 2>/dev/null ||
    date -d "$(sed -n 's/^ -- .*>  //p' "$project_root/packaging/changelog" | head -n 1)" +%s
}
