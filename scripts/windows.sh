# Windows cross-build helpers, sourced after packages.sh and deps.sh.
# The third-party libraries are built for Windows from Debian's source packages (see deps.sh).

SECRET_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix wine wine64 autoconf automake libtool make dpkg-dev xz-utils patch perl
)
SECRET_MINGW=x86_64-w64-mingw32
SECRET_WINDOWS_PREFIXES=()

# The Wine loader for 64-bit programs (Debian keeps it out of PATH).
secret_wine64() {
  command -v wine64 2>/dev/null || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || command -v wine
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

secret_build_openssl() {
  secret_build_openssl_for mingw64 "$1" "$2" CC=$SECRET_MINGW-gcc-posix AR=$SECRET_MINGW-ar \
    RANLIB=$SECRET_MINGW-ranlib RC=$SECRET_MINGW-windres
}

# On the OpenSSL built above (the same TLS library as on Linux); HTTP/1.1 only.
secret_build_curl() {
  local work=$1 prefix=$2
  # shellcheck disable=SC2046
  secret_cmake_lib "$work/src" "$work/build" "$prefix" "$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DSECRET_WINDOWS_PREFIXES="$SECRET_WINDOWS_OPENSSL" $(secret_curl_options) -DCURL_USE_SCHANNEL=OFF \
    -DUSE_WIN32_IDN=OFF -DUSE_NGHTTP2=OFF
}

secret_build_googletest() {
  local work=$1 prefix=$2
  secret_cmake_lib "$work/src" "$work/build" "$prefix" "$PWD/cmake/mingw-w64-x86_64.cmake" -DBUILD_GMOCK=ON \
    -DINSTALL_GTEST=ON
}

# Builds whatever of the Windows libraries is missing; sets SECRET_WINDOWS_PREFIXES and the CMake
# options that find them (SECRET_WINDOWS_CMAKE_OPTIONS; the toolchain file is the caller's).
secret_windows_deps() {
  SECRET_DEP_PREFIXES=()
  SECRET_DEP_RECORDS=()
  local target=windows-amd64
  secret_dep_headers $target
  secret_dep $target libyaml libyaml-dev secret_build_libyaml
  secret_dep $target utf8proc libutf8proc-dev secret_build_utf8proc
  secret_dep $target openssl libssl-dev secret_build_openssl
  SECRET_WINDOWS_OPENSSL=${SECRET_DEP_PREFIXES[-1]}
  secret_dep $target "curl-$(basename "$SECRET_WINDOWS_OPENSSL")" libcurl4-openssl-dev secret_build_curl
  # GoogleTest for the unit tests, unless the caller builds the plugin alone ("plugin").
  [ "${1:-}" = plugin ] || secret_dep $target googletest libgtest-dev secret_build_googletest
  SECRET_WINDOWS_PREFIXES=("${SECRET_DEP_PREFIXES[@]}")
  SECRET_WINDOWS_CMAKE_OPTIONS=("-DSECRET_WINDOWS_PREFIXES=$(IFS=';'; echo "${SECRET_WINDOWS_PREFIXES[*]}")")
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
