#!/usr/bin/env bash
# Installs the Debian packages the build needs, skipping those already present; with --tests
# also those of the tests, fuzzing, benchmarks and the package.
# Usage: scripts/install-deps.sh [--tests] [extra-package ...]
set -euo pipefail

# Building and running the program.
packages=(
  cmake make g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libzip-dev libexpat1-dev
  fonts-dejavu-core
)
# The tests (GoogleTest; X with a window manager, Wayland, D-Bus and the accessibility bus for
# the real window; Orca and a speech synthesizer to hear it; openpyxl and LibreOffice to make and
# read back workbooks; the checks of the desktop files,
# the package and the Flatpak manifest), fuzzing, benchmarks (Miller as a floor of the price
# list's) and packaging.
test_packages=(
  libgtest-dev libgmock-dev
  xvfb xauth xdotool x11-apps x11-utils openbox imagemagick xclip
  sway wtype grim qt6-wayland
  dbus at-spi2-core python3-pyatspi
  orca speech-dispatcher speech-dispatcher-espeak-ng
  desktop-file-utils appstream
  flatpak-builder
  clang libclang-rt-14-dev
  libbenchmark-dev miller
  dpkg-dev lintian
  locales
  python3-openpyxl libreoffice-calc-nogui
)
if [ "${1:-}" = --tests ]; then
  shift
  packages+=("${test_packages[@]}")
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "error: these Debian packages are missing and neither root nor sudo is available:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them as root (apt-get install ${missing[*]}) and run the command again." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  # A machine that never fetched the package lists cannot find anything yet.
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" || {
    echo "error: apt-get could not install: ${missing[*]}" >&2
    exit 1
  }
fi
