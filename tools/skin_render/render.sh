#!/bin/sh
# Regenerates the skin's pictures: first the generated SVG sources and device
# layouts (make_skin.py), then the PNG files listed in manifest.txt.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${SKIN_RENDER_BUILD:-"$root/build-skin-render"}
python3 "$here/make_skin.py" "$root/skin" "$here/manifest.txt"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null
"$build/skin_render" "$here/manifest.txt" "$root/skin"
