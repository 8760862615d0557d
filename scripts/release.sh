# The platform builds and the archives of scripts/release. Sourced after packages.sh, deps.sh,
# linux-static.sh and windows.sh, with SOURCE_DATE_EPOCH set to the commit's time.

# secret_release_build <source> <build> <version> <sha> [cmake options...]: builds the plugin.
secret_release_build() {
  local src=$1 build=$2 version=$3 sha=$4
  shift 4
  local log=$build.log
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSECRET_TESTS=OFF \
    "-DSECRET_DIRS=$(IFS=';'; echo "${SECRET_PLUGIN_DIRS[*]}")" \
    "-DSECRET_VERSION=$version" "-DSECRET_SHA=$sha" "$@" >"$log" 2>&1 &&
    cmake --build "$build" -j2 --target secret >>"$log" 2>&1 || { tail -n 60 "$log"; return 1; }
}

secret_release_linux_amd64() {
  local src=$1 build=$2 version=$3 sha=$4
  secret_linux_static_deps
  secret_release_build "$src" "$build" "$version" "$sha" "${SECRET_STATIC_CMAKE_OPTIONS[@]}"
  SECRET_RELEASE_EXECUTABLE=$build/bin/secret
}

secret_release_linux_arm64() {
  local src=$1 build=$2 version=$3 sha=$4
  secret_linux_static_deps arm64
  secret_release_build "$src" "$build" "$version" "$sha" "${SECRET_STATIC_CMAKE_OPTIONS[@]}"
  SECRET_RELEASE_EXECUTABLE=$build/bin/secret
}

secret_release_windows_amd64() {
  local src=$1 build=$2 version=$3 sha=$4
  secret_windows_deps plugin
  secret_release_build "$src" "$build" "$version" "$sha" "${SECRET_WINDOWS_CMAKE_OPTIONS[@]}" \
    "-DCMAKE_TOOLCHAIN_FILE=$src/cmake/mingw-w64-x86_64.cmake"
  SECRET_RELEASE_EXECUTABLE=$build/bin/secret.exe
}

# The command documentation, written once by the Linux executable of this machine's kind.
secret_release_docs() {
  local work=$1
  if [ ! -d "$work/docs" ]; then
    mkdir -p "$work/docs"
    "$work/linux-amd64/bin/secret" generate-docs -d "$work/docs" >/dev/null
  fi
}

# secret_release_archive <work> <platform> <version> <tar.gz|zip>: packs the executable the last
# build made, README.md and the documentation under one top folder, with fixed times, owners and
# modes and names in a fixed order; prints the archive's name (in dist/).
secret_release_archive() {
  local work=$1 platform=$2 version=$3 format=$4
  local top=secret-$version-$platform
  local stage=$work/stage-$platform
  rm -rf "$stage"
  mkdir -p "$stage/$top/docs"
  secret_release_docs "$work"
  cp "$SECRET_RELEASE_EXECUTABLE" "$stage/$top/"
  cp "$work/src/README.md" "$stage/$top/"
  cp "$work/docs/"* "$stage/$top/docs/"
  find "$stage/$top" -type d -exec chmod 0755 {} +
  find "$stage/$top" -type f -exec chmod 0644 {} +
  chmod 0755 "$stage/$top/$(basename "$SECRET_RELEASE_EXECUTABLE")"
  find "$stage/$top" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  local archive=$top.$format
  rm -f "dist/$archive"
  case $format in
    tar.gz)
      (cd "$stage" && tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
        --mtime="@$SOURCE_DATE_EPOCH" -cf - "$top") | gzip -9 -n >"dist/$archive"
      ;;
    zip)
      python3 - "$stage" "$top" "$PWD/dist/$archive" "$SOURCE_DATE_EPOCH" <<'PY'
import os, sys, time, zipfile
stage, top, out, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times begin in 1980
paths = []
for folder, dirs, files in os.walk(os.path.join(stage, top)):
    paths.append(folder + "/")
    paths += [os.path.join(folder, f) for f in files]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for path in sorted(paths):
        name = os.path.relpath(path, stage) + ("/" if path.endswith("/") else "")
        info = zipfile.ZipInfo(name, stamp)
        info.create_system = 3
        mode = os.stat(path).st_mode
        info.external_attr = (mode & 0xFFFF) << 16
        if name.endswith("/"):
            info.external_attr |= 0x10
            z.writestr(info, b"")
        else:
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
PY
      ;;
  esac
  echo "$archive"
}
