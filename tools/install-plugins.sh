#!/usr/bin/env bash
# Copies the built plug-ins to where Linux hosts look for them: the CLAP to
# ~/.clap, the VST3 bundle to ~/.vst3, the LV2 bundle to ~/.lv2. Build first
# (bash tools/build.sh). Each one replaces the previous copy as a whole.
# Usage: tools/install-plugins.sh [build-folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
artefacts=""
for config in Release RelWithDebInfo Debug MinSizeRel; do
    if [ -d "$build/hosting/VorlinV2_artefacts/$config" ]; then
        artefacts="$build/hosting/VorlinV2_artefacts/$config"
        break
    fi
done
if [ -z "$artefacts" ]; then
    echo "No built plug-ins in $build (run: bash tools/build.sh)" >&2
    exit 1
fi

# Copy beside the target, then swap, so that a host scanning meanwhile never
# sees half a plug-in.
install_item() {
    local source="$1" folder="$2"
    local name target staging
    name=$(basename "$source")
    target="$folder/$name"
    staging="$folder/.$name.installing"
    if [ ! -e "$source" ]; then
        echo "Missing $source (run: bash tools/build.sh)" >&2
        exit 1
    fi
    mkdir -p "$folder"
    rm -rf "$staging"
    cp -R "$source" "$staging"
    rm -rf "$target"
    mv "$staging" "$target"
    echo "Installed $target"
}

install_item "$artefacts/CLAP/Vorlin V2.clap" "$HOME/.clap"
install_item "$artefacts/VST3/Vorlin V2.vst3" "$HOME/.vst3"
install_item "$artefacts/LV2/Vorlin V2.lv2" "$HOME/.lv2"
