#!/usr/bin/env bash
# Formats the project's own sources in place: the C++ with clang-format (.clang-format), the
# face's and the tests' JavaScript, CSS and HTML with Prettier (.prettierrc.json). What
# scripts/check-style.sh checks afterwards passes, ESLint's findings apart (those are fixed
# by hand). Run it on a machine the bootstrap has set up.
#   scripts/format-tree.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
vt_style_prefix=format-tree
. scripts/style-files.sh
vt_style_tools_present || exit 1

mapfile -t cpp < <(vt_cpp_files)
mapfile -t web < <(vt_web_files)
[ "${#cpp[@]}" -eq 0 ] || printf '%s\0' "${cpp[@]}" | xargs -0 -n 20 "$vt_clang_format" -i --style=file
[ "${#web[@]}" -eq 0 ] || "$vt_prettier" --write --log-level warn -- "${web[@]}"
echo "format-tree: ${#cpp[@]} C++ files and ${#web[@]} face and script files formatted"
