#!/usr/bin/env bash
# Our LV2 plug-in against the LV2 gates Debian ships (LSP Gate Stereo, Calf Gate, ZamGateX2),
# each in its own format through the same lilv host (vt-lv2-host), pinned to one core: ns per
# stereo frame of the run() calls at blocks 32, 128 and 512, on the demo take and on silence.
# Every round runs all contenders in a new order; the table holds the medians over the
# rounds and ours as a ratio of the cheapest peer (the target is 0.5 or less).
#   bench/lv2-peers.sh [BUILD_DIR]
# VT_BENCH_ROUNDS (default 7), VT_BENCH_PASSES (passes over the take per run, default 8),
# VT_BENCH_CORE (default the last one), VT_BENCH_STAT (median, the default, or min: on a
# shared machine the fastest round is the one least disturbed by others' work). The peers
# come with the bootstrap's packages.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
host="$build/tools/vt-lv2-host"
renderer="$build/tools/vantrel-gate-render"
bundles="$build/vst3/VantrelGateLite_artefacts/Release/LV2"
rounds=${VT_BENCH_ROUNDS:-7}
passes=${VT_BENCH_PASSES:-8}
core=${VT_BENCH_CORE:-$(($(nproc) - 1))}
stat=${VT_BENCH_STAT:-median}
case "$stat" in median | min) ;; *) echo "lv2-peers: VT_BENCH_STAT is median or min" >&2; exit 1 ;; esac
for f in "$host" "$renderer" "$bundles/Vantrel Gate Lite.lv2/manifest.ttl"; do
  [ -e "$f" ] || { echo "lv2-peers: $f is missing: build first" >&2; exit 1; }
done
# The built bundle, not a copy installed in ~/.lv2; the peers from the system's folder.
export LV2_PATH="$bundles:/usr/lib/lv2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$renderer" --demo-dir "$work" --force >/dev/null

# name | URI | settings: each at -26 dB threshold, 40 dB down, 180 ms release where it has them
contenders=(
  "ours|urn:vantrel:gate-lite|"
  "lsp|http://lsp-plug.in/plugins/lv2/gate_stereo|--set gt=0.0501 --set gr=0.01 --set rt=180"
  "calf|http://calf.sourceforge.net/plugins/Gate|--set threshold=0.0501 --set range=0.01 --set release=180"
  "zam|urn:zamaudio:ZamGateX2|--set thr=-26 --set rel=180"
)
blocks=(32 128 512)
signals=(take silence)
results="$work/results"
: >"$results"

for ((round = 0; round < rounds; round++)); do
  for block in "${blocks[@]}"; do
    for signal in "${signals[@]}"; do
      n=${#contenders[@]}
      for ((k = 0; k < n; k++)); do
        IFS='|' read -r name uri settings <<<"${contenders[$(((k + round) % n))]}"
        if [ "$signal" = take ]; then input=(--in "$work/demo-take.wav"); else input=(--silence 4.8); fi
        # shellcheck disable=SC2086
        if out=$(taskset -c "$core" "$host" "$uri" "${input[@]}" --block "$block" --time "$passes" $settings 2>/dev/null); then
          echo "$name $block $signal ${out#ns_per_frame }" >>"$results"
        else
          echo "lv2-peers: $name did not run (block $block, $signal)" >&2
        fi
      done
    done
  done
  echo "round $((round + 1)) of $rounds done" >&2
done

echo
echo "ns per stereo frame, ${stat}s of $rounds rounds (one core, contenders interleaved)"
awk -v names="ours lsp calf zam" -v stat="$stat" '
  { key = $1 " " $2 " " $3; values[key] = values[key] " " $4 }
  function median(list,    a, n, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    if (n == 0) return -1
    if (stat == "min") return a[1]
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    split(names, who, " ")
    printf "%-8s %6s %8s %8s %8s %8s %11s %9s %9s %9s\n", "signal", "block", "ours", "lsp", "calf", "zam", "ours/best", "ours/lsp", "ours/calf", "ours/zam"
    split("take silence", sig, " "); split("32 128 512", blk, " ")
    for (s = 1; s <= 2; s++) for (b = 1; b <= 3; b++) {
      best = -1
      for (w = 1; w <= 4; w++) {
        m[w] = median(values[who[w] " " blk[b] " " sig[s]])
        if (w > 1 && m[w] > 0 && (best < 0 || m[w] < best)) best = m[w]
      }
      printf "%-8s %6s %8.2f %8.2f %8.2f %8.2f %11.2f %9.2f %9.2f %9.2f%s\n", sig[s], blk[b], m[1], m[2], m[3], m[4],
             m[1] / best, m[1] / m[2], m[1] / m[3], m[1] / m[4], m[1] / best <= 0.5 ? "" : "   (target 0.5 missed)"
    }
  }' "$results"
