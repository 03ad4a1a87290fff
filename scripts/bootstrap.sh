#!/usr/bin/env bash
# Brings a Debian machine to the point where the project builds and its tests run:
# system packages through apt, JUCE 8 source into .cache/juce, npm packages.
# Safe to run again: every step checks first and does nothing when its work is there.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache="$root/.cache"
juce_version="8.0.6+ds-2"
juce_dir="$cache/juce"

packages=(
  g++ cmake ninja-build pkg-config dpkg-dev ccache
  libasound2-dev libjack-jackd2-dev libwebkit2gtk-4.1-dev libgtk-3-dev
  libcurl4-gnutls-dev libfreetype-dev libfontconfig1-dev libx11-dev
  libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev libjpeg-dev
  libpng-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri clang-14 libclang-rt-14-dev
  chromium nodejs imagemagick
  procps
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

apt_updated=0
apt_update_once() {
  [ "$apt_updated" -eq 1 ] && return
  as_root apt-get update -qq
  apt_updated=1
}

install_packages() {
  local missing
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return
  echo "bootstrap: installing $(echo $missing | tr '\n' ' ')"
  apt_update_once
  # shellcheck disable=SC2086
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

add_trixie_sources() {
  local list=/etc/apt/sources.list.d/vantrel-trixie-src.sources
  [ -f "$list" ] && return
  local uri
  uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' 2>/dev/null \
        | awk '$2 !~ /security|updates|backports/ {print $1; exit}')
  [ -n "$uri" ] || { echo "bootstrap: no Debian mirror found in the apt configuration" >&2; exit 1; }
  echo "bootstrap: adding a source-only apt entry for trixie"
  as_root tee "$list" >/dev/null <<SRC
Types: deb-src
URIs: $uri
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt_updated=0
}

# Debian 12 has JUCE 7 only; the JUCE 8 source package of Debian 13 builds here (and there).
# The apt entry is deb-src alone: a binary entry for another release would let
# the next install pull that release's libc and friends into this system.
fetch_juce_source() {
  local patches_sum stamp="$juce_dir/.vt-patches"
  patches_sum=$({ cat "$root"/scripts/juce-patches/*.patch 2>/dev/null || true; } | sha256sum | cut -d' ' -f1)
  [ -f "$juce_dir/CMakeLists.txt" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$patches_sum" ] && return
  if ! ls "$cache/src"/juce_*.dsc >/dev/null 2>&1; then
    add_trixie_sources
    apt_update_once
    mkdir -p "$cache/src"
    (cd "$cache/src" && apt-get source -qq --download-only "juce=$juce_version")
  fi
  local unpacked="$cache/src/juce-unpacked"
  rm -rf "$unpacked"
  dpkg-source -x "$(ls "$cache/src"/juce_*.dsc | head -n 1)" "$unpacked" >/dev/null 2>&1
  [ -f "$unpacked/CMakeLists.txt" ] || { echo "bootstrap: JUCE source did not unpack" >&2; exit 1; }
  for p in "$root"/scripts/juce-patches/*.patch; do
    [ -f "$p" ] || continue
    echo "bootstrap: applying $(basename "$p")"
    patch -d "$unpacked" -p1 --forward --silent < "$p"
  done
  echo "$patches_sum" > "$unpacked/.vt-patches"
  rm -rf "$juce_dir"
  mv "$unpacked" "$juce_dir"
}

install_packages "${packages[@]}"
# Always the source package, also where the release ships JUCE 8 as a package of its own:
# only a source tree takes the project's patches (scripts/juce-patches), which the web view
# needs on Linux.
fetch_juce_source

if [ -f "$root/package.json" ] && [ ! -d "$root/node_modules" -o "$root/package-lock.json" -nt "$root/node_modules" ]; then
  (cd "$root" && npm ci --no-audit --no-fund --loglevel=error) && touch "$root/node_modules"
fi
echo "bootstrap: ready"
