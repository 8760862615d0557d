# The platform builds and the packing of scripts/release. Sourced after common.sh, with
# SOURCE_DATE_EPOCH set to the commit's time.

# What the release itself runs besides the build: the signing tool, and what CI checks the release
# with (the manual page linter, the JSON Schema validator and the SPDX licence list).
SECRET_RELEASE_PACKAGES=(minisign mandoc python3-jsonschema node-spdx-license-ids node-spdx-exceptions)
# Debian's python3, whatever python3 comes first in PATH: the validator is its module.
SECRET_RELEASE_PYTHON=/usr/bin/python3

# The platforms: name, archive format, executable, whether the archive holds the manual pages.
SECRET_RELEASE_PLATFORMS=(
  "linux-amd64 tar.gz secret man"
  "linux-arm64 tar.gz secret man"
  "windows-amd64 zip secret.exe -"
)

# secret_release_build <source> <build> <version> <sha> [cmake options...]: builds the plugin
# (with the linker's map, which the notices are derived from) and the targets SECRET_RELEASE_TARGETS
# names, of the folders SECRET_RELEASE_DIRS adds; records the library prefixes it used.
secret_release_build() {
  local src=$1 build=$2 version=$3 sha=$4
  shift 4
  local log=$build.log
  local dirs=("${SECRET_PLUGIN_DIRS[@]}" "${SECRET_RELEASE_DIRS[@]}")
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSECRET_TESTS=OFF -DSECRET_LINK_MAP=ON \
    "-DSECRET_DIRS=$(IFS=';'; echo "${dirs[*]}")" \
    "-DSECRET_VERSION=$version" "-DSECRET_SHA=$sha" "$@" >"$log" 2>&1 &&
    cmake --build "$build" -j2 --target secret "${SECRET_RELEASE_TARGETS[@]}" >>"$log" 2>&1 ||
    { tail -n 60 "$log"; return 1; }
  printf '%s\n' "${SECRET_DEP_RECORDS[@]}" >"$build/prefixes.tsv"
}

secret_release_linux_amd64() {
  local src=$1 build=$2 version=$3 sha=$4
  secret_linux_static_deps
  # The manual pages' writer, for this machine.
  SECRET_RELEASE_DIRS=(tools/man-pages)
  SECRET_RELEASE_TARGETS=(secret-man-pages)
  secret_release_build "$src" "$build" "$version" "$sha" "${SECRET_STATIC_CMAKE_OPTIONS[@]}"
}

secret_release_linux_arm64() {
  local src=$1 build=$2 version=$3 sha=$4
  secret_linux_static_deps arm64
  SECRET_RELEASE_DIRS=()
  SECRET_RELEASE_TARGETS=()
  secret_release_build "$src" "$build" "$version" "$sha" "${SECRET_STATIC_CMAKE_OPTIONS[@]}"
}

secret_release_windows_amd64() {
  local src=$1 build=$2 version=$3 sha=$4
  secret_windows_deps plugin
  SECRET_RELEASE_DIRS=()
  SECRET_RELEASE_TARGETS=()
  secret_release_build "$src" "$build" "$version" "$sha" "${SECRET_WINDOWS_CMAKE_OPTIONS[@]}" \
    "-DCMAKE_TOOLCHAIN_FILE=$src/cmake/mingw-w64-x86_64.cmake"
}

# secret_release_components <work> <command> [arguments...]: scripts/release_components.py
# of the exported tree, with the private apt configurations of deps.sh and a cache of what it
# downloads.
secret_release_components() {
  local work=$1
  shift
  "$SECRET_RELEASE_PYTHON" "$work/src/scripts/release_components.py" "$@"
}

# secret_release_pack <work> <out> <version> <commit>: the archives, their notices and bills of
# materials, the shipped sources, SHA256SUMS and its signature, from the executables in <work>;
# <out> is made anew.
secret_release_pack() {
  local work=$1 out=$2 version=$3 commit=$4
  local pack=$work/pack
  rm -rf "$out" "$pack"
  mkdir -p "$out" "$pack"
  out=$(cd "$out" && pwd)
  local source_apt=$SECRET_DEPS/apt/apt.conf arm64_apt=$SECRET_DEPS/apt-arm64/apt.conf
  (secret_deps_apt && secret_private_apt "$SECRET_DEPS/apt-arm64" deb arm64)

  # The command pages, written by the Linux executable of this machine's kind, and the manual pages.
  mkdir -p "$pack/docs" "$pack/man/man1"
  "$work/linux-amd64/bin/secret" generate-docs -d "$pack/docs" >/dev/null
  chmod 0644 "$pack/docs/"*
  "$work/linux-amd64/bin/secret-man-pages" "$pack/docs" "$pack/man/man1" "secret $version" \
    "$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)"

  local entry platform format executable man components=()
  for entry in "${SECRET_RELEASE_PLATFORMS[@]}"; do
    read -r platform format executable man <<<"$entry"
    local build=$work/$platform top=secret-$version-$platform
    echo "== $platform: components of bin/$executable"
    secret_release_components "$work" derive --build "$build" --source "$work/src" --prefixes "$build/prefixes.tsv" \
      --arch "${platform#*-}" --cache "$SECRET_DEPS/release" --source-apt "$source_apt" --arm64-apt "$arm64_apt" \
      --out "$pack/$platform.components.json"
    secret_release_components "$work" check-buildinfo --components "$pack/$platform.components.json" \
      --buildinfo "$build/buildinfo-libraries.tsv"
    components+=("$pack/$platform.components.json")

    local stage=$pack/stage-$platform
    mkdir -p "$stage/$top/docs"
    cp "$build/bin/$executable" "$stage/$top/"
    cp "$work/src/docs/user-guide.md" "$stage/$top/README.md"
    cp "$work/src/LICENSE" "$work/src/NOTICE" "$stage/$top/"
    cp "$pack/docs/"* "$stage/$top/docs/"
    if [ "$man" = man ]; then
      mkdir -p "$stage/$top/share/man"
      cp -r "$pack/man/man1" "$stage/$top/share/man/"
    fi
    secret_release_components "$work" notices --components "$pack/$platform.components.json" --out "$stage/$top" \
      --commit "$commit" --source-archive "secret-$version-src.tar.gz"
    secret_release_archive "$stage" "$top" "$executable" "$format" "$out"
    secret_release_components "$work" spdx --components "$pack/$platform.components.json" \
      --archive "$out/$top.$format" --version "$version" --commit "$commit" --out "$out/$top.spdx.json"
  done

  echo "== sources"
  secret_release_components "$work" sources --components "${components[@]}" --out "$out" \
    --cache "$SECRET_DEPS/release" --source-apt "$source_apt" | sed 's/^/   /'
  gzip -9 -n <"$work/source.tar" >"$out/secret-$version-src.tar.gz"

  local sums
  sums=$(cd "$out" && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort | xargs sha256sum)
  echo "$sums" >"$out/SHA256SUMS"
  secret_release_sign "$out" "$version"
  echo "== $out/"
  (cd "$out" && cat SHA256SUMS)
}

# secret_release_sign <out> <version>: SHA256SUMS.minisig with the key SECRET_RELEASE_KEY names.
# The trusted comment carries no time, so that signing the same list twice gives the same bytes.
secret_release_sign() {
  local out=$1 version=$2
  if [ -z "${SECRET_RELEASE_KEY:-}" ]; then
    echo "unsigned release: set SECRET_RELEASE_KEY to sign SHA256SUMS"
    return 0
  fi
  [ -f "$SECRET_RELEASE_KEY" ] || { echo "release: SECRET_RELEASE_KEY names no file: $SECRET_RELEASE_KEY" >&2; return 1; }
  minisign -S -s "$SECRET_RELEASE_KEY" -m "$out/SHA256SUMS" -x "$out/SHA256SUMS.minisig" \
    -t "secret $version SHA256SUMS" >/dev/null || { echo "release: minisign could not sign SHA256SUMS" >&2; return 1; }
  echo "signed: SHA256SUMS.minisig"
}

# secret_release_archive <stage> <top> <executable> <tar.gz|zip> <out>: packs the stage's top
# folder with fixed times, owners and modes and names in a fixed order.
secret_release_archive() {
  local stage=$1 top=$2 executable=$3 format=$4 out=$5
  find "$stage/$top" -type d -exec chmod 0755 {} +
  find "$stage/$top" -type f -exec chmod 0644 {} +
  chmod 0755 "$stage/$top/$executable"
  find "$stage/$top" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  local archive=$out/$top.$format
  case $format in
    tar.gz)
      (cd "$stage" && tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
        --mtime="@$SOURCE_DATE_EPOCH" -cf - "$top") | gzip -9 -n >"$archive"
      ;;
    zip)
      "$SECRET_RELEASE_PYTHON" - "$stage" "$top" "$archive" "$SOURCE_DATE_EPOCH" <<'PY'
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
}
