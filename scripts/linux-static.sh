# The fully static Linux executable: libcurl and OpenSSL built from Debian's source packages,
# nghttp2 and c-ares taken from Debian's static archives, each in a prefix of its own (see
# deps.sh). Sourced after packages.sh and deps.sh.

SECRET_STATIC_PACKAGES=(dpkg-dev make perl libnghttp2-dev libc-ares-dev busybox-static)

# secret_copy_debian_archive <work> <prefix> <library> <header>...: Debian's own static archive of
# a C library and its headers, copied into the prefix.
secret_copy_debian_archive() {
  local prefix=$2 library=$3
  shift 3
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/$library" "$prefix/lib/"
  local header
  for header in "$@"; do cp -r "/usr/include/$header" "$prefix/include/"; done
}
secret_build_linux_nghttp2() { secret_copy_debian_archive "$1" "$2" libnghttp2.a nghttp2; }
secret_build_linux_cares() {
  secret_copy_debian_archive "$1" "$2" libcares.a ares.h ares_build.h ares_dns.h ares_nameser.h ares_rules.h \
    ares_version.h
}

secret_build_linux_openssl() { secret_build_openssl_for linux-x86_64 "$1" "$2"; }

# HTTP/1.1 and HTTP/2; host names resolved by c-ares from /etc/hosts and /etc/resolv.conf, never
# through the C library's name-service modules.
secret_build_linux_curl() {
  local work=$1 prefix=$2
  # shellcheck disable=SC2046
  secret_cmake_lib "$work/src" "$work/build" "$prefix" "" $(secret_curl_options) \
    -DOPENSSL_ROOT_DIR="$SECRET_STATIC_OPENSSL" -DUSE_NGHTTP2=ON \
    -DNGHTTP2_INCLUDE_DIR="$SECRET_STATIC_NGHTTP2/include" -DNGHTTP2_LIBRARY="$SECRET_STATIC_NGHTTP2/lib/libnghttp2.a" \
    -DENABLE_ARES=ON -DCARES_INCLUDE_DIR="$SECRET_STATIC_CARES/include" \
    -DCARES_LIBRARY="$SECRET_STATIC_CARES/lib/libcares.a" -DENABLE_THREADED_RESOLVER=OFF
}

# Builds whatever is missing and sets SECRET_STATIC_CMAKE_OPTIONS, the options that make a build
# folder link its executables against these libraries and the plugin fully static.
secret_linux_static_deps() {
  SECRET_DEP_PREFIXES=()
  local target=linux-amd64
  secret_dep $target nghttp2 libnghttp2-dev secret_build_linux_nghttp2
  SECRET_STATIC_NGHTTP2=${SECRET_DEP_PREFIXES[-1]}
  secret_dep $target c-ares libc-ares-dev secret_build_linux_cares
  SECRET_STATIC_CARES=${SECRET_DEP_PREFIXES[-1]}
  secret_dep $target openssl libssl-dev secret_build_linux_openssl
  SECRET_STATIC_OPENSSL=${SECRET_DEP_PREFIXES[-1]}
  secret_dep $target "curl-$(basename "$SECRET_STATIC_OPENSSL")-$(basename "$SECRET_STATIC_NGHTTP2")-$(basename "$SECRET_STATIC_CARES")" \
    libcurl4-openssl-dev secret_build_linux_curl
  SECRET_STATIC_CURL=${SECRET_DEP_PREFIXES[-1]}
  SECRET_STATIC_CMAKE_OPTIONS=(
    "-DSECRET_STATIC_OPENSSL=$SECRET_STATIC_OPENSSL" "-DSECRET_STATIC_CURL=$SECRET_STATIC_CURL"
    "-DSECRET_STATIC_LIBS=$SECRET_STATIC_NGHTTP2/lib/libnghttp2.a;$SECRET_STATIC_CARES/lib/libcares.a"
  )
}

# secret_static_build <dir> [cmake options...]: the release build of the development scripts, with
# the plugin that ships (fully static).
secret_static_build() {
  local dir=$1
  shift
  secret_linux_static_deps
  secret_build "$dir" -DCMAKE_BUILD_TYPE=Release "${SECRET_STATIC_CMAKE_OPTIONS[@]}" "$@"
}
