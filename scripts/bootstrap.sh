#!/usr/bin/env bash
# Brings a Debian machine to the point where the project builds and its tests run:
# system packages through apt, JUCE 8 source into .cache/juce, npm packages.
# Safe to run again: every step checks first and does nothing when its work is there.
# Prints one line per step with its time; apt's and dpkg's output goes to
# .cache/logs/packages.log, its errors and warnings are shown as well. A step that fails
# stops it with one line saying what failed and what to do.
set -Eeuo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/debian-release.sh
vt_step_prefix=bootstrap
. scripts/steps.sh
cache="$root/.cache"
juce_version="8.0.6+ds-2"
juce_dir="$cache/juce"
package_log="$vt_logs/packages.log"
started=$SECONDS

die() { vt_die "$@"; }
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

# Runs an apt command with its output in the package log; shows the log's errors and
# warnings, and on failure its last lines when apt named no error.
apt_logged() {
  local from rc=0 notes
  mkdir -p "${package_log%/*}" && touch "$package_log" || die "cannot write $package_log"
  from=$(($(wc -l <"$package_log") + 1))
  echo "### $(date -u '+%F %T') $*" >>"$package_log"
  "$@" >>"$package_log" 2>&1 </dev/null || rc=$?
  notes=$(tail -n "+$from" "$package_log" | grep -E '^(E|W): |^dpkg: (error|warning)|^Errors were encountered' || true)
  [ -n "$notes" ] || [ "$rc" -eq 0 ] || notes=$(tail -n "+$from" "$package_log" | tail -n 20)
  if [ -n "$notes" ]; then
    if [ "$rc" -eq 0 ]; then vt_step_done; else vt_step_failed; fi
    sed 's/^/  /' <<<"$notes" >&2
  fi
  return "$rc"
}

apt_updated=0
apt_update_once() {
  [ "$apt_updated" -eq 1 ] && return 0
  apt_logged as_root apt-get update -qq \
    || die "apt-get update failed: check the apt sources and the network (apt's lines above, log: $package_log)"
  apt_updated=1
}

install_packages() {
  local p installed missing=()
  installed=$(vt_installed_names)
  for p in "$@"; do
    vt_package_present "$p" "$installed" || missing+=("$p")
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    echo "bootstrap: Debian packages: all $# installed"
    return 0
  fi
  vt_step "installing ${#missing[@]} of $# Debian packages (log: $package_log)"
  apt_update_once
  apt_logged as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    || die "apt-get could not install ${missing[*]} (apt's lines above, log: $package_log)"
  vt_step_done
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
    echo "bootstrap: JUCE $juce_version: in .cache/juce, patched"
    return 0
  fi
  [ -f "$dsc" ] || add_trixie_sources
  vt_step "JUCE $juce_version: source package unpacked into .cache/juce, ${#patches[@]} patches applied"
  [ -f "$dsc" ] || download_juce_source
  local unpacked="$cache/src/juce-unpacked" log="$cache/src/dpkg-source.log"
  rm -rf "$unpacked"
  dpkg-source -x "$dsc" "$unpacked" >"$log" 2>&1 \
    || die "dpkg-source could not unpack $dsc (its output: $log); delete .cache/src to download it again"
  [ -f "$unpacked/CMakeLists.txt" ] || die "the JUCE source unpacked without its CMakeLists.txt (see $log)"
  for p in "${patches[@]}"; do
    patch -d "$unpacked" -p1 --forward --silent <"$p" \
      || die "$(basename "$p") does not apply to JUCE $juce_version: update scripts/juce-patches"
  done
  echo "$patches_sum" >"$unpacked/.vt-patches"
  rm -rf "$juce_dir"
  mv "$unpacked" "$juce_dir"
  vt_step_done
}

# As root, apt downloads as its own user _apt, who cannot write a folder of root's home:
# the files are fetched into a folder _apt owns and then moved into .cache/src.
download_juce_source() {
  local into="$cache/src" fetched
  apt_update_once
  mkdir -p "$into"
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    into=$(mktemp -d) && chown _apt "$into" || die "cannot make a download folder for apt's user _apt"
  fi
  cd "$into"
  apt_logged apt-get source -qq --download-only "juce=$juce_version" \
    || die "apt-get source juce=$juce_version failed: check that the apt lists have Debian 13's sources (apt-get update; log: $package_log)"
  cd "$root"
  if [ "$into" != "$cache/src" ]; then
    for fetched in "$into"/*; do
      [ -f "$fetched" ] || continue
      chown root: "$fetched" && mv -f "$fetched" "$cache/src/" || die "cannot move $fetched into $cache/src"
    done
    rm -rf "$into"
  fi
  [ -f "$dsc" ] || die "apt-get source left no $dsc"
}

# npm ci again whenever the lock file changed; the stamp is written only after success,
# so an interrupted install is redone.
install_npm_packages() {
  local stamp="$root/node_modules/.vt-lock" lock_sum
  [ -f package.json ] || return 0
  lock_sum=$(sha256sum package-lock.json) || die "package-lock.json is missing: the checkout is incomplete"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$lock_sum" ]; then
    echo "bootstrap: npm packages: as package-lock.json says"
    return 0
  fi
  command -v npm >/dev/null || die "npm is not installed: install Debian's npm package"
  mkdir -p "$vt_logs"
  vt_step "npm packages installed as package-lock.json says"
  # --engine-strict: a package whose engines field refuses this node or npm stops the
  # install instead of leaving a warning that no one reads.
  npm ci --no-audit --no-fund --loglevel=error --engine-strict >"$vt_logs/npm.log" \
    || die "npm ci failed (npm's message above): a package that needs another node or npm (EBADENGINE), the network, or package-lock.json"
  echo "$lock_sum" >"$stamp"
  vt_step_done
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
echo "bootstrap: ready ($((SECONDS - started)) s)"
