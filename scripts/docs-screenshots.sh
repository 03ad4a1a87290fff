#!/usr/bin/env bash
# Remakes the manual's pictures in docs/images with the project's own screenshot commands:
# the face in chromium (tests/browser/screenshots.js) and the standalone program under its
# own Xvfb (tests/webview/screenshot.sh), after a build.
#   scripts/docs-screenshots.sh        (the build folder: VT_BUILD_DIR, default build/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build="${VT_BUILD_DIR:-$root/build}"
program="$build/vst3/VantrelGateLite_artefacts/Release/Standalone/Vantrel Gate Lite"
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT

node tests/browser/screenshots.js "$shots" >/dev/null
bash tests/webview/screenshot.sh "$program" "$shots/standalone.png" 10 >/dev/null
mkdir -p docs/images
cp "$shots/face-hosted-open.png" docs/images/face-open.png
cp "$shots/face-100.png" docs/images/browser-preview.png
convert "$shots/standalone.png" -fuzz 3% -trim +repage docs/images/standalone.png   # the window without the empty screen
echo "docs/images: face-open.png, browser-preview.png, standalone.png"
