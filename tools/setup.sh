#!/usr/bin/env bash
# Installs everything the build, the tests and the standalone program need
# from Debian's archive. Cheap when nothing is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config python3 patch
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libcurl4-gnutls-dev
    libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxtst-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libgl1-mesa-dev
    libgtest-dev libbenchmark-dev
    libeigen3-dev libsndfile1-dev fluidsynth timgm6mb-soundfont
    xvfb xauth jackd2 xdotool x11-apps netpbm jalv calf-plugins
    clang libfuzzer-14-dev libclang-rt-14-dev
    # tools/peer-ratio.sh: an LV2 host library and the peer instruments it measures against
    liblilv-dev lv2-dev calf-plugins zynaddsubfx-lv2 padthv1-lv2 synthv1-lv2
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
