#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the test fixtures need; only what is missing.
#   bash tools/install-deps.sh          what building and the tests need
#   bash tools/install-deps.sh --play   also the desktop's file chooser, which the program's
#                                       open-file dialog runs
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache clang-format mold
    libsdl2-dev nlohmann-json3-dev libfmt-dev libzip-dev libarchive-dev
    libcurl4-openssl-dev libssl-dev zlib1g-dev libpng-dev libicu-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    cc1541 acme cc65 xvfb xauth xdotool imagemagick openssl
)
if [ "${1:-}" = "--play" ]; then
    packages+=(zenity)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
