# Sourced by scripts/format-tree.sh and scripts/check-style.sh: the project's own files each
# style tool covers, one path a line relative to the repository's root (the current folder),
# and the tools themselves. Files git ignores (JUCE in .cache, build trees, node_modules) are
# never among them; new files not yet added are.

# clang-format's output differs between versions: the style is clang-format 19's.
vt_clang_format=clang-format-19
vt_prettier=node_modules/.bin/prettier
vt_eslint=node_modules/.bin/eslint

# Tracked and new files, without those deleted from the working tree.
vt_own_files() {
  local f
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- "$@"
  else
    # A copy without git (a source archive): everything but what .gitignore names.
    local patterns=() p
    for p in "$@"; do patterns+=(-o -name "${p#\*\*/}"); done
    find . \( -path ./.cache -o -path './build*' -o -path ./node_modules -o -path ./out -o -path ./.git \) -prune \
      -o -type f \( "${patterns[@]:1}" \) -print | sed 's|^\./||' | sort
  fi | while IFS= read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done
}

vt_cpp_files() { vt_own_files '*.cpp' '*.h' '*.c' '*.hpp' '*.mm'; }
vt_web_files() { vt_own_files '*.js' '*.css' '*.html'; }
vt_script_files() { vt_own_files '*.js'; }

# Names each missing tool, with what brings it; returns 1 when one is missing.
vt_style_tools_present() {
  local missing=0
  command -v "$vt_clang_format" >/dev/null \
    || { echo "$vt_style_prefix: $vt_clang_format is missing: run scripts/bootstrap.sh (Debian package $vt_clang_format)" >&2; missing=1; }
  command -v node >/dev/null \
    || { echo "$vt_style_prefix: node is missing: run scripts/bootstrap.sh (Debian package nodejs)" >&2; missing=1; }
  [ -x "$vt_prettier" ] && [ -x "$vt_eslint" ] \
    || { echo "$vt_style_prefix: prettier or eslint is missing from node_modules: run scripts/bootstrap.sh" >&2; missing=1; }
  return "$missing"
}
