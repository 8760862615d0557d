# Third-party libraries built from Debian's source packages, for the targets whose executables
# carry their libraries inside (Windows; the static Linux executable). Sourced after packages.sh.
#
# Each library is built once per target, Debian version and recipe into its own prefix under
# SECRET_DEPS/<target>/, which later runs reuse. The builds are reproducible: they run in one fixed
# folder (so no path of the clone, the cache or HOME reaches a library), with SOURCE_DATE_EPOCH
# taken from the Debian changelog of the source they build (so a cached library stays the same
# bytes from one commit to the next).

SECRET_DEPS=${SECRET_DEPS:-$HOME/.cache/secret/deps}
# Where every library is configured and compiled; one build at a time holds its lock.
SECRET_DEPS_WORK=/tmp/secret-deps-build
SECRET_DEP_PREFIXES=()
# One line per prefix of SECRET_DEP_PREFIXES, for the release's notices: the prefix, the host
# package it follows and how it was made (source, binary or headers), separated by tabs.
SECRET_DEP_RECORDS=()

# secret_private_apt <folder> <deb-src | deb ARCHITECTURE>: a private apt configuration in the
# folder that sees the machine's Debian archives, for their sources or for the binary packages of
# another architecture; the machine's own apt set-up and package database stay as they are. Sets
# APT_CONFIG.
secret_private_apt() {
  local apt=$1 type=$2 arch=${3:-}
  export APT_CONFIG=$apt/apt.conf
  [ -f "$apt/lists/.updated" ] && return 0
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  : >"$apt/status"
  : >"$apt/sources.list"
  if [ -f /etc/apt/sources.list ]; then
    if [ -z "$arch" ]; then
      sed -n "s/^[[:space:]]*deb[[:space:]]/$type /p" /etc/apt/sources.list >"$apt/sources.list"
    else
      sed -n "s|^[[:space:]]*deb[[:space:]]\{1,\}\(\[[^]]*\][[:space:]]*\)\{0,1\}\(.*debian.*\)|$type [arch=$arch] \2|p" \
        /etc/apt/sources.list >"$apt/sources.list"
    fi
  fi
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q 'URIs:.*debian' "$f" || continue
    if [ -z "$arch" ]; then
      sed "s/^Types:.*/Types: $type/" "$f"
    else
      sed -e "s/^Types:.*/Types: $type/" -e '/^Architectures:/d' -e "/^Types:/a Architectures: $arch" "$f"
    fi >"$apt/sources.list.d/$(basename "$f")"
  done
  {
    if [ -n "$arch" ]; then
      echo "APT::Architecture \"$arch\";"
      echo "APT::Architectures { \"$arch\"; };"
      echo "Dir::State::status \"$apt/status\";"
    fi
    cat <<CONF
Dir::Etc::sourcelist "$apt/sources.list";
Dir::Etc::sourceparts "$apt/sources.list.d";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
APT::Sandbox::User "root";
CONF
  } >"$APT_CONFIG"
  apt-get update -qq >/dev/null
  touch "$apt/lists/.updated"
}

secret_deps_apt() { secret_private_apt "$SECRET_DEPS/apt" deb-src; }

# secret_deps_source <source package> <version> <dir>: unpacks the Debian source into <dir>/src.
secret_deps_source() {
  local pkg=$1 version=$2 dir=$3
  secret_deps_apt
  rm -rf "$dir"
  mkdir -p "$dir"
  # The installed version first; a mirror may have dropped it, or list a version it no longer
  # serves, so then each version it lists, newest first.
  local candidate fetched=""
  for candidate in "$version" $(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -rV); do
    find "$dir" -mindepth 1 -delete
    if (cd "$dir" && apt-get source -qq --download-only "$pkg=$candidate" >fetch.log 2>&1); then
      fetched=$candidate
      break
    fi
  done
  if [ -z "$fetched" ]; then
    echo "cannot download the source of $pkg from the mirror:" >&2
    cat "$dir/fetch.log" >&2
    return 1
  fi
  (cd "$dir" && { dpkg-source -x "$(ls ./*.dsc | head -n1)" src >unpack.log 2>&1 || { cat unpack.log; false; }; })
  echo "$pkg $fetched" >"$dir/debian-source"
}

# The Debian source version behind an installed host package: the other targets use the same.
secret_source_version() {
  dpkg-query -W -f='${source:Version}' "$1"
}

# secret_dep <target> <name> <host package> <build function>: builds once per Debian version and
# adds the prefix to SECRET_DEP_PREFIXES. The build function gets the folder holding the unpacked
# source (src/) and the prefix to install into.
secret_dep() {
  local target=$1 name=$2 host_pkg=$3 build_fn=$4
  local version
  version=$(secret_source_version "$host_pkg")
  local prefix=$SECRET_DEPS/$target/$name-$version
  SECRET_DEP_PREFIXES+=("$prefix")
  local kind=source
  case $build_fn in secret_build_headers) kind=headers ;; secret_copy_*) kind=binary ;; esac
  SECRET_DEP_RECORDS+=("$prefix"$'\t'"$host_pkg"$'\t'"$kind")
  [ -f "$prefix/.built" ] && return 0
  echo "== building $name $version for $target"
  local source_pkg
  source_pkg=$(dpkg-query -W -f='${source:Package}' "$host_pkg")
  mkdir -p "$SECRET_DEPS_WORK"
  (
    flock 9
    local work=$SECRET_DEPS_WORK/$name
    rm -rf "$prefix"
    mkdir -p "$prefix"
    # Headers and archives copied from Debian's packages need no source.
    if [ "$kind" = source ]; then
      secret_deps_source "$source_pkg" "$version" "$work"
      SOURCE_DATE_EPOCH=$(cd "$work/src" && dpkg-parsechangelog -STimestamp)
      export SOURCE_DATE_EPOCH
    fi
    "$build_fn" "$work" "$prefix"
    # What the prefix was made from, for the release's notices: the Debian source package and the
    # version the mirror served (not always the installed one), or the binary package copied.
    local record
    for record in debian-source debian-binary; do
      [ ! -f "$work/$record" ] || cp "$work/$record" "$prefix/.$record"
    done
    rm -rf "$work"
    touch "$prefix/.built"
  ) 9>"$SECRET_DEPS_WORK.lock"
}

# secret_dep_headers <target>: the prefix of the header-only libraries, named after their versions.
secret_dep_headers() {
  secret_dep "$1" "headers-nlohmann-$(secret_source_version nlohmann-json3-dev)-dtl-$(secret_source_version libdtl-dev)-fmt" \
    libfmt-dev secret_build_headers
}

# {fmt} (header-only mode) and nlohmann/json: the host's headers with a small CMake package each;
# dtl's headers beside them (found by their path).
secret_build_headers() {
  local work=$1 prefix=$2
  mkdir -p "$prefix/include" "$prefix/lib/cmake/fmt" "$prefix/lib/cmake/nlohmann_json"
  cp -r /usr/include/fmt /usr/include/nlohmann /usr/include/dtl "$prefix/include/"
  cat >"$prefix/lib/cmake/fmt/fmt-config.cmake" <<'CM'
foreach(target fmt::fmt fmt::fmt-header-only)
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED)
    set_target_properties(${target} PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include"
      INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
  endif()
endforeach()
CM
  cat >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<'CM'
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include")
endif()
CM
}

# secret_deps_binary <architecture> <package> <dir>: unpacks Debian's package of that architecture,
# at the version installed on this machine (else the newest the mirror has), into <dir>/root.
secret_deps_binary() {
  local arch=$1 pkg=$2 dir=$3
  local version
  version=$(dpkg-query -W -f='${Version}' "$pkg")
  (
    secret_private_apt "$SECRET_DEPS/apt-$arch" deb "$arch"
    mkdir -p "$dir/deb"
    cd "$dir/deb" &&
      { apt-get download -qq "$pkg:$arch=$version" >fetch.log 2>&1 || apt-get download -qq "$pkg:$arch" >>fetch.log 2>&1 ||
        { echo "cannot download $pkg for $arch from the mirror:" >&2; cat fetch.log >&2; false; }; } &&
      dpkg-deb -x ./*.deb "$dir/root" &&
      dpkg-deb -f ./*.deb Package Architecture Version | awk -F': ' '{printf "%s ", $2} END {print ""}' \
        >"$dir/debian-binary"
  )
}

# secret_cmake_lib <source> <build> <prefix> <toolchain file or ""> [options...]: a static CMake
# library, compiled without debug information or paths of the build folder.
secret_cmake_lib() {
  local src=$1 build=$2 prefix=$3 toolchain=$4
  shift 4
  local flags="-ffile-prefix-map=$src=. -ffile-prefix-map=$build=."
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1 &&
    cmake --build "$build" -j2 >>"$build.log" 2>&1 &&
    cmake --install "$build" >>"$build.log" 2>&1 || { tail -n 40 "$build.log"; return 1; }
}

# secret_build_openssl_for <Configure target> <work> <prefix> [Configure options...]: libssl and
# libcrypto only: static, no tests, no command-line tool, no engines, loadable modules or DSO, and
# no configuration file loaded on its own. Configured for a fixed prefix that is never used (the
# folders it names are compiled in) and installed into <prefix>.
secret_build_openssl_for() {
  local config=$1 work=$2 prefix=$3
  shift 3
  local fixed=/usr/local/secret-openssl
  (cd "$work/src" &&
    ./Configure "$config" --prefix=$fixed --openssldir=$fixed/ssl --libdir=lib no-shared no-tests \
      no-module no-engine no-dso no-legacy no-comp no-ui-console no-autoload-config "$@" \
      >"$work/configure.log" 2>&1 &&
    make -s -j2 build_libs >"$work/make.log" 2>&1 &&
    make -s install_dev DESTDIR="$work/stage" >>"$work/make.log" 2>&1) || { tail -n 40 "$work"/*.log; return 1; }
  cp -a "$work/stage$fixed/." "$prefix/"
}

# secret_curl_options: HTTP(S) only on OpenSSL, static, nothing optional, no bundle or folder of
# authorities built in (the plugin finds them), and no OpenSSL configuration file read.
secret_curl_options() {
  echo -DCURL_USE_OPENSSL=ON -DOPENSSL_USE_STATIC_LIBS=ON -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON \
    -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DUSE_LIBIDN2=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DCURL_USE_GSSAPI=OFF -DCURL_USE_LIBPSL=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DBUILD_LIBCURL_DOCS=OFF -DBUILD_MISC_DOCS=OFF -DENABLE_CURL_MANUAL=OFF -DENABLE_MANUAL=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF
}
