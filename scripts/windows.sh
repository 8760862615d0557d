# Windows cross-build helpers, sourced by build-windows and test (after packages.sh).
# The third-party libraries are built for Windows from Debian's source packages, one prefix per
# package and Debian version under SECRET_WINDOWS_DEPS, so later runs reuse them.

SECRET_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix wine wine64 autoconf automake libtool make dpkg-dev xz-utils patch perl
)
SECRET_MINGW=x86_64-w64-mingw32
SECRET_WINDOWS_DEPS=${SECRET_WINDOWS_DEPS:-$HOME/.cache/secret/windows-deps}
SECRET_WINDOWS_PREFIXES=()

# The Wine loader for 64-bit programs (Debian keeps it out of PATH).
secret_wine64() {
  command -v wine64 2>/dev/null || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || command -v wine
}

# A private apt configuration with deb-src entries, so the machine's /etc/apt stays as it is.
secret_windows_apt() {
  local apt=$SECRET_WINDOWS_DEPS/apt
  export APT_CONFIG=$apt/apt.conf
  [ -f "$apt/lists/.updated" ] && return 0
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  : >"$apt/sources.list"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt/sources.list"
  fi
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q 'URIs:.*debian' "$f" || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
  done
  cat >"$APT_CONFIG" <<CONF
Dir::Etc::sourcelist "$apt/sources.list";
Dir::Etc::sourceparts "$apt/sources.list.d";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
APT::Sandbox::User "root";
CONF
  apt-get update -qq >/dev/null
  touch "$apt/lists/.updated"
}

# secret_windows_source <source package> <version> <dir>: unpacks the Debian source into <dir>.
secret_windows_source() {
  local pkg=$1 version=$2 dir=$3
  secret_windows_apt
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
}

# The Debian source version behind an installed host package: the Windows build uses the same.
secret_source_version() {
  dpkg-query -W -f='${source:Version}' "$1"
}

secret_cmake_windows_lib() {
  local src=$1 build=$2 prefix=$3
  shift 3
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1 &&
    cmake --build "$build" -j2 >>"$build.log" 2>&1 &&
    cmake --install "$build" >>"$build.log" 2>&1 || { tail -n 40 "$build.log"; return 1; }
}

# secret_windows_dep <name> <host package> <build function>: builds once per Debian version.
secret_windows_dep() {
  local name=$1 host_pkg=$2 build_fn=$3
  local version
  version=$(secret_source_version "$host_pkg")
  local prefix=$SECRET_WINDOWS_DEPS/$name-$version
  SECRET_WINDOWS_PREFIXES+=("$prefix")
  [ -f "$prefix/.built" ] && return 0
  echo "== building $name $version for Windows"
  local work=$SECRET_WINDOWS_DEPS/work/$name
  local source_pkg
  source_pkg=$(dpkg-query -W -f='${source:Package}' "$host_pkg")
  rm -rf "$prefix"
  mkdir -p "$prefix"
  if [ "$build_fn" != secret_build_headers ]; then
    secret_windows_source "$source_pkg" "$version" "$work"
  fi
  "$build_fn" "$work" "$prefix"
  rm -rf "$work"
  touch "$prefix/.built"
}

secret_build_libyaml() {
  local work=$1 prefix=$2
  (cd "$work/src" && { [ -x configure ] || autoreconf -fi >/dev/null 2>&1; } &&
    ./configure -q --host=$SECRET_MINGW --prefix="$prefix" --disable-shared --enable-static \
      CC=$SECRET_MINGW-gcc-posix CFLAGS="-O2 -DYAML_DECLARE_STATIC" >"$work/configure.log" 2>&1 &&
    make -s -j2 -C include install >"$work/make.log" 2>&1 &&
    make -s -j2 -C src install >>"$work/make.log" 2>&1 &&
    make -s install-pkgconfigDATA >>"$work/make.log" 2>&1) || { tail -n 40 "$work"/*.log; return 1; }
  # The static library needs its declarations without dllimport.
  sed -i 's/^Cflags:.*/& -DYAML_DECLARE_STATIC/' "$prefix/lib/pkgconfig/yaml-0.1.pc"
}

secret_build_utf8proc() {
  local work=$1 prefix=$2
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  (cd "$work/src" && $SECRET_MINGW-gcc-posix -O2 -DUTF8PROC_STATIC -c utf8proc.c -o utf8proc.o &&
    $SECRET_MINGW-ar rcs "$prefix/lib/libutf8proc.a" utf8proc.o && cp utf8proc.h "$prefix/include/")
  cat >"$prefix/lib/pkgconfig/libutf8proc.pc" <<PC
prefix=$prefix
Name: libutf8proc
Description: UTF8 processing
Version: ${version%%-*}
Libs: -L\${prefix}/lib -lutf8proc
Cflags: -I\${prefix}/include -DUTF8PROC_STATIC
PC
}

# libssl and libcrypto only: static, no tests, no command-line tool, no engines or loadable modules.
secret_build_openssl() {
  local work=$1 prefix=$2
  (cd "$work/src" &&
    ./Configure mingw64 --prefix="$prefix" --libdir=lib no-shared no-tests \
      no-module no-engine no-dso no-legacy no-comp no-ui-console no-autoload-config \
      CC=$SECRET_MINGW-gcc-posix AR=$SECRET_MINGW-ar RANLIB=$SECRET_MINGW-ranlib \
      RC=$SECRET_MINGW-windres >"$work/configure.log" 2>&1 &&
    make -s -j2 build_libs >"$work/make.log" 2>&1 &&
    make -s install_dev >>"$work/make.log" 2>&1) || { tail -n 40 "$work"/*.log; return 1; }
}

# HTTP(S) only, on the OpenSSL built above (the same TLS library as on Linux), static, nothing
# optional.
secret_build_curl() {
  local work=$1 prefix=$2
  secret_cmake_windows_lib "$work/src" "$work/build" "$prefix" \
    -DSECRET_WINDOWS_PREFIXES="$SECRET_WINDOWS_OPENSSL" -DCURL_USE_OPENSSL=ON -DOPENSSL_USE_STATIC_LIBS=ON \
    -DCURL_USE_SCHANNEL=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON \
    -DCURL_DISABLE_LDAPS=ON -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_LIBSSH=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_USE_GSSAPI=OFF -DCURL_USE_LIBPSL=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DBUILD_LIBCURL_DOCS=OFF -DBUILD_MISC_DOCS=OFF -DENABLE_CURL_MANUAL=OFF -DENABLE_MANUAL=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
}

secret_build_googletest() {
  local work=$1 prefix=$2
  secret_cmake_windows_lib "$work/src" "$work/build" "$prefix" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# {fmt} (header-only mode) and nlohmann/json: the host's headers with a small CMake package each.
secret_build_headers() {
  local work=$1 prefix=$2
  mkdir -p "$prefix/include" "$prefix/lib/cmake/fmt" "$prefix/lib/cmake/nlohmann_json"
  cp -r /usr/include/fmt /usr/include/nlohmann "$prefix/include/"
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

# Builds whatever of the Windows libraries is missing and fills SECRET_WINDOWS_PREFIXES.
secret_windows_deps() {
  SECRET_WINDOWS_PREFIXES=()
  secret_windows_dep "headers-nlohmann-$(secret_source_version nlohmann-json3-dev)-fmt" libfmt-dev \
    secret_build_headers
  secret_windows_dep libyaml libyaml-dev secret_build_libyaml
  secret_windows_dep utf8proc libutf8proc-dev secret_build_utf8proc
  secret_windows_dep openssl libssl-dev secret_build_openssl
  SECRET_WINDOWS_OPENSSL=${SECRET_WINDOWS_PREFIXES[-1]}
  secret_windows_dep "curl-$(basename "$SECRET_WINDOWS_OPENSSL")" libcurl4-openssl-dev secret_build_curl
  secret_windows_dep googletest libgtest-dev secret_build_googletest
}

# One server for the prefix from here to the end of the calling script: a server left by an
# earlier run is stopped, a new one kept up until this script exits (then stopped), so that no
# Windows program of the run meets a server that is starting or leaving.
secret_wine_server_for_this_run() {
  local prefix="${SECRET_WINEPREFIX:-$PWD/build-windows/wine}"
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
  SECRET_WINE_PERSISTENT=1 scripts/wine-run cmd /c exit </dev/null >/dev/null 2>&1 || true
  trap "WINEPREFIX='$prefix' wineserver -k 2>/dev/null || true" EXIT
}
