# Debian packages the project builds and tests with. Sourced by the scripts in this folder, through
# common.sh.
SECRET_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libyaml-dev nlohmann-json3-dev libcurl4-openssl-dev libfmt-dev libutf8proc-dev libssl-dev
  libdtl-dev libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  openssl python3 ca-certificates
)

# The folders that make the plugin alone (no tests, tools, benchmarks or fuzzers).
SECRET_PLUGIN_DIRS=(
  platform/errors platform/text platform/sys platform/json platform/yaml platform/cli platform/http platform/kube
  pluginruntime/log pluginruntime/component pluginruntime/config/types pluginruntime/config
  pluginruntime/plugin/buildinfo pluginruntime/plugin/lint pluginruntime/plugin cmd/plugin/secret
)

# Installs whatever of SECRET_PACKAGES is missing; silent when all are there.
secret_install_packages() {
  local missing=()
  local p
  for p in "${SECRET_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# secret_build <dir> [cmake options...]: configures (again when the options changed) and builds
# quietly.
secret_build() {
  local dir=$1
  shift
  local stamp="$*"
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/.secret-options" 2>/dev/null)" != "$stamp" ]; then
    mkdir -p "$dir"
    cmake --fresh -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
    rm -f "$dir.configure.log"
    echo "$stamp" >"$dir/.secret-options"
  fi
  local log
  log=$(mktemp)
  if ! cmake --build "$dir" >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    return 1
  fi
  # Show compiler warnings, if any; otherwise stay quiet.
  grep -E 'warning:' "$log" || true
  rm -f "$log"
}
