#!/usr/bin/env bash
# Every place that shows the version shows the project's (CMake's project(VERSION)): both
# programs' --version with the commit they were built from, package.json and its lock file,
# and the newest release in CHANGELOG.md.
#   version-test.sh <version> <source folder> <standalone program> <renderer>
set -uo pipefail
version=$1 src=$2 program=$3 renderer=$4
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

commit=unknown
if head=$(git -C "$src" rev-parse --short=12 HEAD 2>/dev/null); then commit=$head; fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# The line is "NAME VERSION (commit ID)"; no window, no device, no display needed, no file written.
check_program() {
  local name=$1 file=$2 out
  out=$(env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" "$file" --version 2>&1) || fail "$name --version failed: $out"
  [[ "$out" =~ ^"$name $version (commit "([0-9a-f]{12}(-modified)?|unknown)")"$ ]] \
    || fail "$name --version printed '$out', not '$name $version (commit ...)'"
  [[ "$out" == *"(commit $commit"* ]] || fail "$name --version names another commit than the checkout's $commit: '$out'"
}
check_program "Vantrel Gate Lite" "$program"
check_program "vantrel-gate-render" "$renderer"
[ -z "$(ls -A "$home")" ] || fail "--version wrote into the home: $(cd "$home" && find . -mindepth 1)"

for file in package.json package-lock.json; do
  found=$(node -e 'const j = require(process.argv[1]); console.log(j.version, (j.packages && j.packages[""] || j).version)' "$src/$file") \
    || fail "cannot read $file"
  [ "$found" = "$version $version" ] || fail "$file has the version(s) $found, CMake has $version"
done

newest=$(grep -m1 -oE '^## \[[0-9]+\.[0-9]+\.[0-9]+\]' "$src/CHANGELOG.md" | tr -d '#[] ')
[ "$newest" = "$version" ] || fail "the newest release in CHANGELOG.md is '$newest', CMake has $version"

[ "$failures" -eq 0 ] || exit 1
echo "versions: $version everywhere (commit $commit)"
