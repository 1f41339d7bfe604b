# Shared by scripts/run and scripts/test: installs what the build needs from Debian's packages
# (only what is missing) and prepares the environment Qt wants.

ORVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ORVO_PACKAGES="cmake g++ ninja-build time pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
libcli11-dev libcairo2-dev slurm-wlm slurm-client munge iproute2 \
qt6-base-dev libqt6opengl6-dev qt6-charts-dev libxkbcommon-dev xvfb xauth fonts-dejavu-core \
clang libclang-rt-14-dev nlohmann-json3-dev \
libpng-dev locales libtiff-dev zlib1g-dev libdeflate-dev help2man bash-completion \
dpkg-dev clang-format-14 python3-jsonschema pybind11-dev python3-dev python3-numpy python3-cairo"

# The output of every step (the package manager's, the builds', the suites') goes into a log
# file of its own here; the terminal gets one line a step.
ORVO_LOGS="$ORVO_ROOT/build/logs"

# orvo_step TITLE LOG COMMAND...: runs COMMAND with its output in LOG and prints one line, the
# title and "done" (a suite: its count of tests passed); on a failure the log's last lines and
# its name, and the command's exit status is returned.
orvo_step() {
  local title=$1 log=$2 status=0
  shift 2
  mkdir -p "$(dirname "$log")"
  printf '%s ... ' "$title"
  "$@" >"$log" 2>&1 </dev/null || status=$?
  if [ $status -eq 0 ]; then
    local summary
    summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1) || true
    echo "${summary:-done}"
    return 0
  fi
  echo "FAILED (exit status $status); the last lines of $log:"
  tail -n 40 "$log"
  echo "The whole output is in $log"
  return $status
}

orvo_apt_install() {  # packages...
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  if ! $sudo apt-get install -y --no-install-recommends "$@"; then
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "$@"
  fi
}

orvo_install_packages() {
  local missing=()
  for p in $ORVO_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  orvo_step "Installing ${missing[*]}" "$ORVO_LOGS/packages.log" orvo_apt_install "${missing[@]}"
}

# Qt running as root wants its runtime folder, private (mode 0700).
orvo_qt_environment() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ]; then
    export XDG_RUNTIME_DIR=$(mktemp -d /tmp/orvo-xdg-XXXXXX)
  fi
  chmod 0700 "$XDG_RUNTIME_DIR"
}

orvo_jobs() { nproc 2>/dev/null || echo 2; }
