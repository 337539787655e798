# shellcheck shell=bash disable=SC2154,SC2034
# (`me` is the sourcing script's, `apt_options` private_apt's; the arrays are the sourcing script's)
# What the static libcurl builds share (scripts/portable-curl for Linux, scripts/windows-curl for
# Windows): the newest curl source version of the machine's source archives, a finished build reused
# from its install folder or from the cache kept outside the checkout, the source package unpacked,
# and a new build kept in that cache. The sourcing script defines fail() and sets `me` to its name
# for the progress lines, and runs in the checkout's top folder.
# A cached build is kept under the digest of its stamp, a line naming the exact source version and
# every option that shaped it: a new Debian curl release, or any other option, builds it anew.

source scripts/private-apt.bash

# The configure options every build shares: a static library alone, and no certificate location
# built in (the tool finds or is told its own), no protocol but HTTP and HTTPS, no optional library
# beyond those a build names. They stand in each build's stamp in this order.
curl_static=(
  --disable-shared --enable-static --disable-dependency-tracking --disable-silent-rules
)
curl_http_only=(
  --without-ca-bundle --without-ca-path --without-ca-fallback
  --disable-ftp --disable-file --disable-ldap --disable-ldaps --disable-rtsp --disable-dict
  --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smb --disable-smtp
  --disable-gopher --disable-mqtt --disable-manual
  --without-libpsl --without-brotli --without-zstd --without-nghttp2 --without-nghttp3
  --without-ngtcp2 --without-libssh2 --without-libssh --without-librtmp --without-libgsasl
)

# The folder of kept builds: LOMARS_CURL_CACHE, ~/.cache/lomars/curl by default; empty for none.
curl_cache=${LOMARS_CURL_CACHE-${XDG_CACHE_HOME:-$HOME/.cache}/lomars/curl}

# curl_source_version DIR: reads the source archives' lists into DIR/apt (which fills `apt_options`)
# and sets `version` to the newest curl source version there.
curl_source_version() {
  local dir=$1
  command -v dpkg-source >/dev/null || fail "dpkg-source is missing; install dpkg-dev"
  echo "$me: reading the source archives of this machine's apt sources"
  private_apt "$dir/apt" deb-src || fail "apt-get update with the source archives failed"
  version=$(apt-cache "${apt_options[@]}" showsrc curl 2>/dev/null | sed -n 's/^Version: //p' |
            sort -V | tail -n 1 || true)
  [[ -n "$version" ]] || fail "no curl source package in the source archives of /etc/apt"
}

# curl_reuse PREFIX STAMP DIR: true when PREFIX holds the build STAMP describes, as it is or copied
# from the cache; else empties PREFIX. A cached build serves any checkout: only its pkg-config file
# names folders, those of the DIR it was built for (kept in its file `dir`), rewritten for this DIR.
curl_reuse() {
  local prefix=$1 stamp=$2 dir=$3 cached
  if [[ -f "$prefix/lib/libcurl.a" && -f "$prefix/stamp" && "$(cat "$prefix/stamp")" == "$stamp" ]]; then
    echo "$me: static libcurl $version is built already ($prefix)"
    return 0
  fi
  cached=$(curl_cached "$stamp")
  rm -rf "$prefix"
  if [[ -n "$cached" && -f "$cached/stamp" && "$(cat "$cached/stamp")" == "$stamp" ]]; then
    mkdir -p "$prefix"
    cp -a "$cached/." "$prefix/"
    sed -i "s|$(cat "$cached/dir")|$dir|g" "$prefix/lib/pkgconfig/libcurl.pc"
    rm -f "$prefix/dir"
    echo "$me: static libcurl $version taken from $cached"
    return 0
  fi
  return 1
}

# curl_cached STAMP: prints the cache folder of the build STAMP describes (nothing without a cache).
curl_cached() {
  [[ -z "$curl_cache" ]] || echo "$curl_cache/$(sha256sum <<<"$1" | cut -c1-16)"
}

# curl_unpack SOURCES: fetches the curl `version` source package into SOURCES (emptied first) and
# unpacks it, Debian's patches applied, into SOURCES/tree.
curl_unpack() {
  local sources=$1 dsc
  rm -rf "$sources"
  mkdir -p "$sources"
  echo "$me: fetching the curl $version source package"
  (cd "$sources" && apt-get "${apt_options[@]}" -qq source --download-only "curl=$version") ||
    fail "apt-get source curl=$version failed"
  dsc=$(ls "$sources"/curl_*.dsc)
  dpkg-source --no-check -x "$dsc" "$sources/tree" >/dev/null || fail "dpkg-source -x $dsc failed"
}

# curl_install PREFIX SOURCES: installs the library built in SOURCES/tree/lib, its headers and its
# pkg-config file into PREFIX. The rest of curl (the command-line program, the manual) is never built.
curl_install() {
  local prefix=$1 sources=$2
  (
    cd "$sources/tree"
    make -C lib install >/dev/null
    make -C include install >/dev/null
    make install-pkgconfigDATA >/dev/null
  ) || fail "installing libcurl into $prefix failed"
}

# curl_keep PREFIX STAMP DIR: marks PREFIX as the build STAMP describes and keeps a copy in the cache.
curl_keep() {
  local prefix=$1 stamp=$2 dir=$3 cached
  echo "$stamp" >"$prefix/stamp"
  cached=$(curl_cached "$stamp")
  if [[ -n "$cached" ]]; then
    rm -rf "$cached"
    mkdir -p "$cached"
    { cp -a "$prefix/." "$cached/" && echo "$dir" >"$cached/dir"; } ||
      echo "$me: could not keep the build in $cached" >&2
  fi
}
