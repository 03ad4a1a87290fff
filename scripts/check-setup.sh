#!/usr/bin/env bash
# Checks, on this machine, that the bootstrap's package list fits this Debian release
# (every package has a candidate in apt's lists; no network) and that every command the
# scripts, the tests and the build call is there after the bootstrap, and that this node
# and npm are ones every package of the lock file accepts.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/debian-release.sh"

failed=0
fail() { echo "check-setup: $*" >&2; failed=1; }

clang_version=$(vt_fuzz_clang_version) \
  || { echo "check-setup: apt has no clang-N with libclang-rt-N-dev for this release" >&2; exit 1; }
installed=$(vt_fuzz_clang_version installed) || installed=none
[ "$installed" = "$clang_version" ] \
  || fail "apt's newest clang for the fuzz build is $clang_version, but $installed is installed: run scripts/bootstrap.sh"

mapfile -t packages <<<"$(vt_packages "$clang_version")"
available=$(vt_available_names "${packages[@]}")
for p in "${packages[@]}"; do
  grep -qx -- "$p" <<<"$available" || fail "package $p does not exist for $(vt_this_release) (apt-cache policy $p)"
done

while read -r command package; do
  grep -qx -- "$package" <<<"$(printf '%s\n' "${packages[@]}")" \
    || fail "$command is said to come from $package, which the bootstrap does not install"
  command -v "$command" >/dev/null || fail "command $command is missing: run scripts/bootstrap.sh (package $package)"
done <<<"$(vt_commands "$clang_version")"

# The lock file's engines fields against this node and npm: a driver that needs a newer
# Node than the release ships is named here, not half-way through the tests.
if command -v node >/dev/null && command -v npm >/dev/null; then
  npm_version=$(npm --version 2>/dev/null) || npm_version=unknown
  engines=$(node "$root/scripts/check-engines.js" "$root/package-lock.json" "$npm_version" 2>&1) || {
    [ -n "$engines" ] || engines="scripts/check-engines.js failed without saying why"
    while IFS= read -r line; do fail "package-lock.json: $line"; done <<<"$engines"
  }
fi

for command in $vt_base_commands; do
  command -v "$command" >/dev/null || fail "command $command of Debian's base system is missing"
done

if [ "$failed" -eq 0 ]; then
  echo "check-setup: ${#packages[@]} packages exist for $(vt_this_release); every command is there;" \
    "node $(node --version) and npm $npm_version meet the lock file"
fi
exit "$failed"
