#!/usr/bin/env bash
# Runs one of the fuzzers for a bounded time, starting from its kept regression corpus, with
# a dictionary of its input's tokens so that it reaches the interesting shapes by itself.
# New inputs and any crash go to a temporary folder, so the repository is never written.
#   run-fuzz.sh <vt_state_fuzz|vt_audio_fuzz|vt_face_fuzz> [seconds]
set -euo pipefail
fuzzer=$1
seconds=${2:-60}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case "$(basename "$fuzzer")" in
  vt_state_fuzz) name=state; corpus=corpus; dict=state.dict; max_len=65536 ;;
  vt_audio_fuzz) name=audio; corpus=audio-corpus; dict=audio.dict; max_len=8192 ;;
  vt_face_fuzz) name=face; corpus=face-corpus; dict=face.dict; max_len=16384 ;;
  *) echo "run-fuzz: unknown fuzzer $fuzzer" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the fuzzer found stays in the calling folder (the build tree under CTest) to replay.
keep_findings() {
  local found
  found=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \))
  [ -n "$found" ] || return 0
  mkdir -p "fuzz-findings/$name"
  cp $found "fuzz-findings/$name/"
  echo "$name fuzz: findings kept in $(pwd)/fuzz-findings/$name (replay: $fuzzer FILE)"
}

mkdir -p "$work/corpus"
# First every kept input once, then new ones for the time given; either way an input that
# takes longer than 10 s is a fault (a block that would hold the host's thread).
"$fuzzer" -runs=0 -timeout=10 "$here/$corpus" 2>"$work/replay.log" || { cat "$work/replay.log"; exit 1; }
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len="$max_len" \
  -dict="$here/$dict" -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "$here/$corpus" 2>"$work/fuzz.log" \
  || { tail -n 60 "$work/fuzz.log"; keep_findings; exit 1; }
grep -E '^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+ +DONE)' "$work/fuzz.log" || true
echo "$name fuzz: ${seconds} s without a fault"
