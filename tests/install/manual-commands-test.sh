#!/usr/bin/env bash
# Every command the manual gives for the renderer runs as printed: each ```sh block of its
# renderer section, copied as a reader copies it, in a folder of its own that holds the demo
# take as take.wav, with the built renderer on the PATH. Each block must succeed and leave
# every file it names with -o or --plot.
#   manual-commands-test.sh <renderer> <manual.md>
set -uo pipefail
renderer=$1 manual=$2
section="## The offline renderer"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$scratch/bin" "$scratch/demo"
ln -s "$(realpath "$renderer")" "$scratch/bin/vantrel-gate-render"
"$renderer" --demo-dir "$scratch/demo" --quiet >/dev/null || { echo "the renderer could not make the demo take" >&2; exit 1; }

# The blocks, each ended by a marker line.
awk -v section="$section" '
  /^## / { inside = ($0 == section) }
  inside && /^```sh$/ { block = 1; next }
  inside && block && /^```$/ { block = 0; print "@@end of block@@"; next }
  inside && block { print }
' "$manual" >"$scratch/blocks"
grep -q '@@end of block@@' "$scratch/blocks" || { echo "no \`\`\`sh blocks under '$section' in $manual" >&2; exit 1; }

n=0
text=
while IFS= read -r line; do
  if [ "$line" != "@@end of block@@" ]; then text+="$line"$'\n'; continue; fi
  n=$((n + 1))
  work="$scratch/block-$n"
  mkdir -p "$work"
  cp "$scratch/demo/demo-take.wav" "$work/take.wav"
  if ! (cd "$work" && PATH="$scratch/bin:$PATH" bash -euo pipefail -c "$text") >"$work.log" 2>&1; then
    fail "block $n failed:"; sed 's/^/    /' <<<"$text" >&2; sed 's/^/  | /' "$work.log" >&2
  fi
  for named in $(grep -oE -- '(-o|--output|--plot) +[^ ;&|]+' <<<"$text" | awk '{print $2}' | tr -d '"'\'); do
    [[ "$named" == *'$'* ]] && continue   # a loop's own variable
    [ -s "$work/$named" ] || fail "block $n left no $named"
  done
  text=
done <"$scratch/blocks"

[ "$failures" -eq 0 ] || exit 1
echo "the manual's $n renderer blocks all ran"
