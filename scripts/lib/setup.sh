# Shared by scripts/run and scripts/test: installs what the build needs from Debian's packages
# (only what is missing) and prepares the environment Qt wants.

ORVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ORVO_PACKAGES="cmake g++ ninja-build time pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
libcairo2-dev slurm-wlm slurm-client munge iproute2 \
qt6-base-dev libqt6opengl6-dev qt6-charts-dev libxkbcommon-dev xvfb xauth fonts-dejavu-core \
clang libclang-rt-14-dev nlohmann-json3-dev \
libpng-dev locales libtiff-dev zlib1g-dev libdeflate-dev help2man bash-completion \
dpkg-dev"

orvo_install_packages() {
  local missing=()
  for p in $ORVO_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# Qt running as root wants its runtime folder, private (mode 0700).
orvo_qt_environment() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ]; then
    export XDG_RUNTIME_DIR=$(mktemp -d /tmp/orvo-xdg-XXXXXX)
  fi
  chmod 0700 "$XDG_RUNTIME_DIR"
}

orvo_jobs() { nproc 2>/dev/null || echo 2; }
