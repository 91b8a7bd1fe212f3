# Shared by scripts/run and scripts/test: installs the Debian packages the
# build needs when any is missing, and configures the build folders.
# Sourced, not run.

K21_PACKAGES=(cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-tools-dev qt6-multimedia-dev qt6-qpa-plugins
  qt6-httpserver-dev qt6-websockets-dev libltc-dev
  libgtest-dev libgmock-dev libbenchmark-dev)
# What the tests and the help pictures need beyond the build: a browser, an
# X server with a window manager and keys pressed on it (xdotool), and a
# sound server of the tests' own.
K21_TEST_PACKAGES=(chromium xvfb xauth openbox xdotool pulseaudio-utils)
# The sound server only where the desktop's sound is not PipeWire's: beside
# pipewire-pulse, a second server would claim the same socket at the next
# login. There the timecode tests that need it skip, saying so.
if ! dpkg-query -W -f='${Status}' pipewire-pulse 2>/dev/null | grep -q "install ok installed"; then
  K21_TEST_PACKAGES+=(pulseaudio)
fi
# What scripts/fuzz needs beyond them (clang with libFuzzer), and what
# scripts/package needs (dpkg-shlibdeps, and file, which it runs).
K21_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
K21_PACKAGE_PACKAGES=(dpkg-dev file)

k21_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

k21_install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
      echo "These packages are missing and this user cannot install them: ${missing[*]}" >&2
      echo "Ask an administrator to run: apt-get install ${missing[*]}" >&2
      return 1
    fi
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq || true
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# How many compile jobs and tests at once: K21_JOBS, or one per processor.
k21_jobs() {
  echo "${K21_JOBS:-$(nproc)}"
}

# k21_build <build dir> [-DNAME=VALUE...]: configures the folder when it is
# new or when its cache does not hold one of the values given, then builds.
k21_build() {
  local dir=$1
  shift
  local configure=0
  [ -f "$dir/build.ninja" ] || configure=1
  local arg name value
  for arg in "$@"; do
    [[ "$arg" == -D*=* ]] || continue
    name=${arg#-D}
    name=${name%%=*}
    value=${arg#*=}
    grep -qxE "${name%%:*}(:[A-Z]+)?=${value}" "$dir/CMakeCache.txt" 2>/dev/null || configure=1
  done
  if [ $configure -eq 1 ]; then
    cmake -S "$k21_root" -B "$dir" -G Ninja "$@"
  fi
  cmake --build "$dir" -j"$(k21_jobs)"
}

# k21_build_preset <preset>: configures and builds a configure preset of
# CMakePresets.json; its build folder is the preset's binaryDir. Configured
# when the folder is new or was configured before its warnings were errors.
k21_build_preset() {
  local preset=$1
  local dir="$k21_root/build/$preset"
  if [ ! -f "$dir/build.ninja" ] || ! grep -qx "K21_WERROR:BOOL=ON" "$dir/CMakeCache.txt"; then
    (cd "$k21_root" && cmake --preset "$preset")
  fi
  cmake --build "$dir" -j"$(k21_jobs)"
}
