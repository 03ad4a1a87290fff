#!/usr/bin/env bash
# Checks that the project's own sources are formatted as scripts/format-tree.sh leaves them
# (clang-format for the C++, Prettier for the JavaScript, CSS and HTML) and that ESLint finds
# nothing in the JavaScript (undeclared globals, unused names, text run as code). Prints one
# line per finding, "FILE:LINE: what" (a file Prettier would change: "FILE: what"), and exits
# 1 when there is any; silent but for a summary line when all is well.
#   scripts/check-style.sh           formatting and ESLint
#   scripts/check-style.sh --lint    ESLint alone
set -uo pipefail
lint_only=0
[ "${1:-}" = --lint ] && lint_only=1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
vt_style_prefix=check-style
. scripts/style-files.sh
vt_style_tools_present || exit 1

mapfile -t cpp < <(vt_cpp_files)
mapfile -t web < <(vt_web_files)
mapfile -t scripts < <(vt_script_files)
findings=0
report() {
  local line
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    echo "$line"
    findings=$((findings + 1))
  done
}

# clang-format: one line per place that differs (its own output adds the source lines).
if [ "$lint_only" -eq 0 ] && [ "${#cpp[@]}" -gt 0 ]; then
  report < <(printf '%s\0' "${cpp[@]}" | xargs -0 -n 20 "$vt_clang_format" --dry-run --Werror --style=file 2>&1 \
    | sed -nE 's/^([^ :]+):([0-9]+):[0-9]+: error: code should be clang-formatted.*/\1:\2: not formatted as clang-format 19 would (scripts\/format-tree.sh)/p; /: error: [^c]/p')
fi

# Prettier: the files it would change.
if [ "$lint_only" -eq 0 ] && [ "${#web[@]}" -gt 0 ]; then
  report < <("$vt_prettier" --list-different -- "${web[@]}" 2>&1 \
    | sed -E 's/^(\[warn\] )?([^ ]+)$/\2: not formatted as Prettier would (scripts\/format-tree.sh)/')
fi

# ESLint: one line per finding.
if [ "${#scripts[@]}" -gt 0 ]; then
  report < <("$vt_eslint" --format json --no-warn-ignored -- "${scripts[@]}" 2>&1 | node -e '
    let text = "";
    process.stdin.on("data", (d) => (text += d)).on("end", () => {
      let results;
      try {
        results = JSON.parse(text);
      } catch (e) {
        // Not a report: ESLint itself failed (its own words follow).
        console.log(`eslint: ${text.trim().split("\n").join(" | ")}`);
        return;
      }
      for (const r of results)
        for (const m of r.messages)
          console.log(`${require("path").relative(process.cwd(), r.filePath)}:${m.line || 0}: ${m.message} (eslint ${m.ruleId || "parse"})`);
    });')
fi

if [ "$findings" -gt 0 ] && [ "$lint_only" -eq 1 ]; then
  echo "check-style: $findings ESLint findings in ${#scripts[@]} script files" >&2
  exit 1
fi
if [ "$findings" -gt 0 ]; then
  echo "check-style: $findings findings in ${#cpp[@]} C++ and ${#web[@]} face and script files (format: scripts/format-tree.sh)" >&2
  exit 1
fi
if [ "$lint_only" -eq 1 ]; then
  echo "check-style: ESLint finds nothing in ${#scripts[@]} script files"
else
  echo "check-style: ${#cpp[@]} C++ and ${#web[@]} face and script files as formatted; ESLint finds nothing"
fi
