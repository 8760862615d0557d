# The fully static Linux executables: for this machine's x86-64 and, cross-built with Debian's
# toolchain, for arm64. libcurl and OpenSSL are built from Debian's source packages; nghttp2 and
# c-ares come from Debian's static archives (for arm64 also libyaml and utf8proc, which the x86-64
# build takes from this machine's -dev packages), each in a prefix of its own (see deps.sh).
# Sourced after packages.sh and deps.sh.

SECRET_STATIC_PACKAGES=(dpkg-dev make perl libnghttp2-dev libc-ares-dev busybox-static)
# The arm64 cross-build, and the emulator that runs its executable in the tests.
SECRET_ARM64_PACKAGES=(g++-aarch64-linux-gnu qemu-user-static)

# The target the functions below build for (amd64 or arm64), set by secret_linux_static_deps.
SECRET_LINUX_ARCH=amd64

secret_linux_multiarch() { case $SECRET_LINUX_ARCH in amd64) echo x86_64-linux-gnu ;; arm64) echo aarch64-linux-gnu ;; esac; }

# secret_copy_debian_archive <work> <prefix> <package> <library> <header>...: Debian's own static
# archive of a C library and its headers, copied into the prefix: this machine's for its own
# architecture, else those of the package for the target's architecture.
secret_copy_debian_archive() {
  local work=$1 prefix=$2 package=$3 library=$4
  shift 4
  local root=/
  if [ "$SECRET_LINUX_ARCH" != "$(dpkg --print-architecture)" ]; then
    secret_deps_binary "$SECRET_LINUX_ARCH" "$package" "$work" || return 1
    root=$work/root
  else
    mkdir -p "$work"
    dpkg-query -W -f='${Package} ${Architecture} ${Version}\n' "$package" >"$work/debian-binary"
  fi
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$root/usr/lib/$(secret_linux_multiarch)/$library" "$prefix/lib/"
  local header
  for header in "$@"; do cp -r "$root/usr/include/$header" "$prefix/include/"; done
}
secret_copy_linux_nghttp2() { secret_copy_debian_archive "$1" "$2" libnghttp2-dev libnghttp2.a nghttp2; }
secret_copy_linux_cares() {
  secret_copy_debian_archive "$1" "$2" libc-ares-dev libcares.a ares.h ares_build.h ares_dns.h ares_nameser.h \
    ares_rules.h ares_version.h
}

# secret_write_pc <prefix> <module> <library> [cflags]: a pkg-config file for a copied archive.
secret_write_pc() {
  local prefix=$1 module=$2 library=$3 cflags=${4:-}
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/$module.pc" <<PC
prefix=$prefix
Name: $module
Description: $module (Debian's static archive)
Version: ${version%%-*}
Libs: -L\${prefix}/lib -l$library
Cflags: -I\${prefix}/include $cflags
PC
}
secret_copy_linux_libyaml() {
  secret_copy_debian_archive "$1" "$2" libyaml-dev libyaml.a yaml.h && secret_write_pc "$2" yaml-0.1 yaml
}
secret_copy_linux_utf8proc() {
  secret_copy_debian_archive "$1" "$2" libutf8proc-dev libutf8proc.a utf8proc.h &&
    secret_write_pc "$2" libutf8proc utf8proc
}

secret_build_linux_openssl() {
  case $SECRET_LINUX_ARCH in
    amd64) secret_build_openssl_for linux-x86_64 "$1" "$2" ;;
    arm64)
      secret_build_openssl_for linux-aarch64 "$1" "$2" CC=aarch64-linux-gnu-gcc AR=aarch64-linux-gnu-ar \
        RANLIB=aarch64-linux-gnu-ranlib
      ;;
  esac
}

# The CMake toolchain file of the target ("" for this machine's own).
secret_linux_toolchain() { [ "$SECRET_LINUX_ARCH" = arm64 ] && echo "$PWD/cmake/aarch64-linux-gnu.cmake"; true; }

# HTTP/1.1 and HTTP/2; host names resolved by c-ares from /etc/hosts and /etc/resolv.conf, never
# through the C library's name-service modules.
secret_build_linux_curl() {
  local work=$1 prefix=$2
  local cross=()
  [ "$SECRET_LINUX_ARCH" = arm64 ] &&
    cross=("-DSECRET_ARM64_PREFIXES=$SECRET_STATIC_OPENSSL;$SECRET_STATIC_NGHTTP2;$SECRET_STATIC_CARES")
  # shellcheck disable=SC2046
  secret_cmake_lib "$work/src" "$work/build" "$prefix" "$(secret_linux_toolchain)" $(secret_curl_options) \
    "${cross[@]}" -DOPENSSL_ROOT_DIR="$SECRET_STATIC_OPENSSL" -DUSE_NGHTTP2=ON \
    -DNGHTTP2_INCLUDE_DIR="$SECRET_STATIC_NGHTTP2/include" -DNGHTTP2_LIBRARY="$SECRET_STATIC_NGHTTP2/lib/libnghttp2.a" \
    -DENABLE_ARES=ON -DCARES_INCLUDE_DIR="$SECRET_STATIC_CARES/include" \
    -DCARES_LIBRARY="$SECRET_STATIC_CARES/lib/libcares.a" -DENABLE_THREADED_RESOLVER=OFF
}

# secret_linux_static_deps [amd64|arm64]: builds whatever is missing and sets
# SECRET_STATIC_CMAKE_OPTIONS, the options that make a build folder link its executables against
# these libraries and the plugin fully static (for arm64 with the toolchain file).
secret_linux_static_deps() {
  SECRET_LINUX_ARCH=${1:-amd64}
  SECRET_DEP_PREFIXES=()
  SECRET_DEP_RECORDS=()
  local target=linux-$SECRET_LINUX_ARCH
  secret_dep $target nghttp2 libnghttp2-dev secret_copy_linux_nghttp2
  SECRET_STATIC_NGHTTP2=${SECRET_DEP_PREFIXES[-1]}
  secret_dep $target c-ares libc-ares-dev secret_copy_linux_cares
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
  if [ "$SECRET_LINUX_ARCH" = arm64 ]; then
    # The rest of what the plugin links, for arm64: the header-only libraries as on this machine.
    secret_dep_headers $target
    secret_dep $target libyaml libyaml-dev secret_copy_linux_libyaml
    secret_dep $target utf8proc libutf8proc-dev secret_copy_linux_utf8proc
    SECRET_STATIC_CMAKE_OPTIONS+=(
      "-DCMAKE_TOOLCHAIN_FILE=$(secret_linux_toolchain)"
      "-DSECRET_ARM64_PREFIXES=$(IFS=';'; echo "${SECRET_DEP_PREFIXES[*]}")"
    )
  fi
}

# secret_static_build <dir> [cmake options...]: the release build of the development scripts, with
# the plugin that ships (fully static).
secret_static_build() {
  local dir=$1
  shift
  secret_linux_static_deps
  secret_build "$dir" -DCMAKE_BUILD_TYPE=Release "${SECRET_STATIC_CMAKE_OPTIONS[@]}" "$@"
}
