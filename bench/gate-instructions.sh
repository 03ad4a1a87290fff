#!/bin/bash
# Instructions per block of the engine alone and of the plug-in's processBlock (callgrind),
# each over the same 20 s of its signal at 48 kHz, and the shell's share (shell / engine):
# a count that does not move with the machine's load, beside the bench's wall clock.
#   bench/gate-instructions.sh [the vantrel-gate-bench program]
set -euo pipefail
bench=${1:-build/bench/vantrel-gate-bench}
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inclusive instructions of one function per call, from callgrind's caller tree.
per_call() {
    callgrind_annotate --inclusive=yes --tree=calling "$1" 2>/dev/null |
        awk -v caller="$2" -v callee="$3" '
            /\*  / { inside = index($0, caller) > 0 }
            inside && ! found && /^ *[0-9,]+ .*>   / && index($0, callee) > 0 {
                n = $1; gsub(",", "", n); c = $0; sub(/.*\(/, "", c); sub(/x\).*/, "", c); gsub(",", "", c)
                printf "%.0f", n / c; found = 1
            }'
}

printf '%-8s %-8s %10s %10s %8s\n' block signal engine shell share
for block in 32 128 512; do
    for signal in take silence; do
        for who in engine shell; do
            valgrind --tool=callgrind --callgrind-out-file="$work/$who" "$bench" --blocks=$((960000 / block)) \
                --benchmark_filter="^$who/48000/$block/$signal(/|\$)" >/dev/null 2>&1 &
        done
        wait
        engine=$(per_call "$work/engine" engineRun "fx::Processor::process(")
        shell=$(per_call "$work/shell" shellRun "ShellProcessor::processBlock(")
        awk -v b="$block" -v s="$signal" -v e="$engine" -v h="$shell" 'BEGIN { printf "%-8s %-8s %10s %10s %8.3f\n", b, s, e, h, h / e }'
    done
done
