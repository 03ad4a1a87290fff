#!/usr/bin/env bash
# Installs what the build made: the plug-in bundles where hosts look for them, the standalone
# program (as vantrel-gate-lite) and the renderer on the PATH, the program's desktop entry and
# icons. For the user (under $HOME) or, as root, for every user of the system (under
# /usr/local, or VT_PREFIX). Every path it makes is noted for scripts/uninstall.sh.
#   scripts/install.sh [--user | --system]     (the build folder: VT_BUILD_DIR, default build/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/install-layout.sh"
build="${VT_BUILD_DIR:-$root/build}"
artefacts="$build/vst3/VantrelGateLite_artefacts/Release"

die() { echo "install: $*" >&2; exit 1; }

scope=
for arg in "$@"; do
  case "$arg" in
    --user) scope=user ;;
    --system) scope=system ;;
    -h|--help) sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument '$arg' (--user or --system)" ;;
  esac
done
vt_choose_scope "$scope"

program="$artefacts/Standalone/$vt_product_name"
[ -x "$program" ] || die "no standalone program in $artefacts/Standalone: build first (scripts/main-job.sh)"

scratch=$(mktemp -d)
noted=()       # "KIND PATH": file, tree (a bundle), dir (made by this install)
placed=()      # what to tell the user

# The list of what was made, merged with an earlier install's (whose folders this one found);
# written also when a step fails, so that even half an install can be removed.
write_manifest() {
  rm -rf "$scratch"
  [ "${#noted[@]}" -gt 0 ] || return 0
  local dir
  dir=$(dirname "$vt_manifest")
  if [ ! -d "$dir" ]; then mkdir -p "$dir" && noted+=("dir $dir"); fi
  noted+=("file $vt_manifest")
  {
    [ -f "$vt_manifest" ] && cat "$vt_manifest"
    printf '%s\n' "${noted[@]}"
  } | sort -u >"$vt_manifest.new" && mv "$vt_manifest.new" "$vt_manifest"
}
trap write_manifest EXIT

# The entry starts the program by its full path, which works whether or not the folder is on
# the PATH of the desktop session. A path with more than letters, digits and / . _ + - in it
# is quoted as the entry's Exec key wants: in double quotes, ", `, $ and \ escaped with a
# backslash, % doubled, then every backslash doubled once more by the file's own escape.
exec_path="$vt_bin_dir/$vt_program_name"
if [[ "$exec_path" =~ [^A-Za-z0-9/._+-] ]]; then
  quoted=$(printf '%s' "$exec_path" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
  exec_path="\"$quoted\""
fi
shopt -u patsub_replacement 2>/dev/null || true   # an & in the path stays an &
entry="$scratch/$vt_program_name.desktop"
while IFS= read -r line; do
  printf '%s\n' "${line//@EXEC@/$exec_path}"
done <"$root/scripts/$vt_program_name.desktop.in" >"$entry"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || die "the desktop entry does not validate (desktop-file-validate above)"
fi
icons=("$build"/icons/hicolor/*/apps/"$vt_program_name".png)
[ -f "${icons[0]}" ] || die "no icons in $build/icons/hicolor: build the vt_icons target"

# mkdir -p, noting each folder it had to make, so that uninstalling removes exactly those.
make_dir() {
  local dir=$1 missing=()
  while [ ! -d "$dir" ]; do missing+=("$dir"); dir=$(dirname "$dir"); done
  [ "${#missing[@]}" -eq 0 ] && return 0
  mkdir -p "$1" || die "cannot make the folder $1"
  local d
  for d in "${missing[@]}"; do noted+=("dir $d"); done
}

put_file() {
  local from=$1 to=$2 mode=$3
  make_dir "$(dirname "$to")"
  install -m "$mode" "$from" "$to" || die "cannot write $to"
  noted+=("file $to")
}

# The bundles: an older copy is replaced whole, so no stale file of it stays behind.
while IFS='|' read -r format bundle; do
  [ -n "$format" ] || continue
  from="$artefacts/$format/$bundle"
  [ -d "$from" ] || continue
  dest=$(vt_bundle_destination "$format") || die "no destination for the $format format in scripts/install-layout.sh"
  make_dir "$dest"
  rm -rf "${dest:?}/$bundle"
  cp -r "$from" "$dest/" || die "cannot copy $bundle into $dest"
  noted+=("tree $dest/$bundle")
  placed+=("$format plug-in:|$dest/$bundle")
done < <(vt_bundles)

put_file "$program" "$vt_bin_dir/$vt_program_name" 755
placed+=("Standalone program:|$vt_bin_dir/$vt_program_name")
if [ -x "$build/tools/$vt_renderer_name" ]; then
  put_file "$build/tools/$vt_renderer_name" "$vt_bin_dir/$vt_renderer_name" 755
  placed+=("Offline renderer:|$vt_bin_dir/$vt_renderer_name")
fi

for icon in "${icons[@]}"; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  put_file "$icon" "$vt_icons_dir/$size/apps/$vt_program_name.png" 644
done
touch "$vt_icons_dir"   # the icon theme's readers look at its folder's time for new icons
placed+=("Icons:|$vt_icons_dir/*/apps/$vt_program_name.png (${#icons[@]} sizes)")

put_file "$entry" "$vt_desktop_file" 644
placed+=("Desktop entry:|$vt_desktop_file")

if [ "$vt_scope" = system ]; then
  echo "Installed for every user of this system:"
else
  echo "Installed for $(id -un) (under $HOME):"
fi
for p in "${placed[@]}"; do printf '  %-20s %s\n' "${p%%|*}" "${p#*|}"; done
again=scripts/uninstall.sh
[ "$vt_scope" = system ] && again+=" --system"
[ "$vt_scope" = system ] && [ -n "${VT_PREFIX:-}" ] && again="VT_PREFIX=$vt_prefix $again"
echo "  Remove it all again with $again (--purge: settings too)."
case ":$PATH:" in
  *":$vt_bin_dir:"*) ;;
  *) echo "  $vt_bin_dir is not on your PATH: add it to start the programs by name." ;;
esac
