#!/usr/bin/env bash
# Brings a Debian machine to the point where the project builds and its tests run:
# system packages through apt, JUCE 8 source into .cache/juce, npm packages.
# Safe to run again: every step checks first and does nothing when its work is there.
# A step that fails stops it with one line saying what failed and what to do.
set -Eeuo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/debian-release.sh
cache="$root/.cache"
juce_version="8.0.6+ds-2"
juce_dir="$cache/juce"

die() { echo "bootstrap: $*" >&2; exit 1; }
# Anything not handled below still ends with a line of its own.
trap 'echo "bootstrap: failed: $BASH_COMMAND (scripts/bootstrap.sh line $LINENO)" >&2' ERR

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    command -v sudo >/dev/null || die "apt needs root: run this as root, or install sudo"
    sudo "$@"
  fi
}

apt_updated=0
apt_update_once() {
  [ "$apt_updated" -eq 1 ] && return 0
  as_root apt-get update -qq || die "apt-get update failed: check the apt sources and the network (apt's message above)"
  apt_updated=1
}

install_packages() {
  local p installed missing=()
  installed=$(vt_installed_names)
  for p in "$@"; do
    vt_package_present "$p" "$installed" || missing+=("$p")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "bootstrap: installing ${missing[*]}"
  apt_update_once
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    || die "apt-get could not install ${missing[*]} (apt's message above)"
}

add_trixie_sources() {
  local list=/etc/apt/sources.list.d/vantrel-trixie-src.sources uri
  [ -f "$list" ] && return 0
  uri=$(vt_debian_mirror) || die "apt-get indextargets failed: cannot tell the Debian mirror"
  [ -n "$uri" ] || die "no Debian archive in the apt configuration: add one to /etc/apt/sources.list.d"
  echo "bootstrap: adding a source-only apt entry for trixie ($list)"
  as_root tee "$list" >/dev/null <<SRC || die "cannot write $list"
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
  local patches=("$root"/scripts/juce-patches/*.patch)
  local dsc="$cache/src/juce_$juce_version.dsc" stamp="$juce_dir/.vt-patches" patches_sum p
  [ -f "${patches[0]}" ] || die "no patches in scripts/juce-patches: the checkout is incomplete"
  patches_sum=$(cat "${patches[@]}" | sha256sum) || die "cannot read scripts/juce-patches"
  patches_sum="juce $juce_version ${patches_sum%% *}"
  if [ -f "$juce_dir/CMakeLists.txt" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$patches_sum" ]; then
    return 0
  fi
  if [ ! -f "$dsc" ]; then
    add_trixie_sources
    apt_update_once
    mkdir -p "$cache/src"
    cd "$cache/src"
    apt-get source -qq --download-only "juce=$juce_version" \
      || die "apt-get source juce=$juce_version failed: check that the apt lists have Debian 13's sources (apt-get update)"
    cd "$root"
    [ -f "$dsc" ] || die "apt-get source left no $dsc"
  fi
  local unpacked="$cache/src/juce-unpacked" log="$cache/src/dpkg-source.log"
  rm -rf "$unpacked"
  dpkg-source -x "$dsc" "$unpacked" >"$log" 2>&1 \
    || die "dpkg-source could not unpack $dsc (its output: $log); delete .cache/src to download it again"
  [ -f "$unpacked/CMakeLists.txt" ] || die "the JUCE source unpacked without its CMakeLists.txt (see $log)"
  for p in "${patches[@]}"; do
    echo "bootstrap: applying $(basename "$p")"
    patch -d "$unpacked" -p1 --forward --silent <"$p" \
      || die "$(basename "$p") does not apply to JUCE $juce_version: update scripts/juce-patches"
  done
  echo "$patches_sum" >"$unpacked/.vt-patches"
  rm -rf "$juce_dir"
  mv "$unpacked" "$juce_dir"
}

# npm ci again whenever the lock file changed; the stamp is written only after success,
# so an interrupted install is redone.
install_npm_packages() {
  local stamp="$root/node_modules/.vt-lock" lock_sum
  [ -f package.json ] || return 0
  lock_sum=$(sha256sum package-lock.json) || die "package-lock.json is missing: the checkout is incomplete"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$lock_sum" ] && return 0
  command -v npm >/dev/null || die "npm is not installed: install Debian's npm package"
  echo "bootstrap: installing npm packages"
  npm ci --no-audit --no-fund --loglevel=error \
    || die "npm ci failed (npm's message above): check the network and package-lock.json"
  echo "$lock_sum" >"$stamp"
}

vt_release_supported \
  || echo "bootstrap: warning: this is $(vt_this_release); the supported systems are Debian $vt_supported_releases on amd64" >&2
clang_version=$(vt_fuzz_clang_version) || {
  apt_update_once
  clang_version=$(vt_fuzz_clang_version) \
    || die "apt has no clang-N with libclang-rt-N-dev (N one of $vt_fuzz_clang_candidates) for this release"
}
mapfile -t packages <<<"$(vt_packages "$clang_version")"
install_packages "${packages[@]}"
# Always the source package, also where the release ships JUCE 8 as a package of its own:
# only a source tree takes the project's patches (scripts/juce-patches), which the web view
# needs on Linux.
fetch_juce_source
install_npm_packages
echo "bootstrap: ready"
