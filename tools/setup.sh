#!/usr/bin/env bash
# Installs the Debian packages the suite needs (only those missing), then configures and builds
# everything into build/. Works as root and through sudo; safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build pkg-config   # the toolchain
  qt6-base-dev libx11-dev libxi-dev  # the platform layer: Qt 6 Widgets, and X11 with its input
                                     # extension for the Esc watcher's key events
  fonts-liberation                   # metric-compatible "Times New Roman" and "Courier New"
  nlohmann-json3-dev                 # the JSON lines of --json
  libmount-dev libblkid-dev          # the mount, block device and disk under a test folder
  libsensors-dev                     # temperatures beside the burn-ins
  libgtest-dev                       # the tests
  util-linux e2fsprogs               # tests run as root: losetup and mkfs.ext4 for a 4096-byte-sector disk
  desktop-file-utils                 # the desktop entries checked
  man-db lintian devscripts          # the man pages, the Debian package and its hardening checked,
  bash-completion                    # ... and the completions tried
  libbenchmark-dev libfftw3-dev      # benchmarks only: never linked into the programs
  fio                                # benchmarks only: the disk benchmarks' measuring stick, run as a program
  xvfb openbox                       # the desktop tests' private X server and window manager
  wmctrl x11-utils xdotool imagemagick  # ... and the tools they use it with (close, look, type, screenshot)
  libxtst-dev                        # ... and Esc taps timed to the millisecond through the X test extension
  python3-jsonschema                 # the tests: every JSON line checked against schema/hwbench.schema.json
  prometheus                         # the tests: promtool checks the --metrics files and the README's alert rule
  chromium                           # the report's page rendered in a real browser by its tests
  poppler-utils                      # the report's printed page read back as text by its tests
  time                               # /usr/bin/time -v: the report benchmark's peak memory
  slurm-wlm munge ansible-core       # the fleet tests: a one-node Slurm cluster, the playbook on localhost
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > build-configure.log 2>&1 ||
  { cat build-configure.log; exit 1; }
rm -f build-configure.log
cmake --build build --parallel
