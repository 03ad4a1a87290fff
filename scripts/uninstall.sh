#!/usr/bin/env bash
# Removes what scripts/install.sh (run by scripts/main-job.sh) installed, and nothing else:
# the plug-in bundles, the programs, the desktop entry and the icons, then the folders that
# install made and that are empty now. With --purge also this user's settings of the
# standalone program and the web view's data. Lists every path it removed.
#   scripts/uninstall.sh [--user | --system] [--purge]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/install-layout.sh"

die() { echo "uninstall: $*" >&2; exit 1; }

scope='' purge=0
for arg in "$@"; do
  case "$arg" in
    --user) scope=user ;;
    --system) scope=system ;;
    --purge) purge=1 ;;
    -h|--help) sed -n '2,6p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument '$arg' (--user, --system, --purge)" ;;
  esac
done
vt_choose_scope "$scope"

# Only paths that an install can have made are removed, whatever the list of installed files
# says: the bundles, the two programs, the entry, the icons and the list itself; as folders
# only those on the way to one of them.
plain_path() { [[ "$1" = /* && "$1" != *"/../"* && "$1" != *"/./"* && "$1" != */.. && "$1" != */. ]]; }

installable() {
  local path=$1 format bundle
  plain_path "$path" || return 1
  case "$path" in
    "$vt_bin_dir/$vt_program_name" | "$vt_bin_dir/$vt_renderer_name" | "$vt_desktop_file" | "$vt_manifest") return 0 ;;
    "$vt_icons_dir"/*/apps/"$vt_program_name.png")
      [[ "${path#"$vt_icons_dir"/}" != */*/*/* ]] && return 0 ;;
  esac
  while IFS='|' read -r format bundle; do
    [ -n "$format" ] && [ "$path" = "$(vt_bundle_destination "$format")/$bundle" ] && return 0
  done < <(vt_bundles)
  return 1
}

folder_on_the_way() {
  local dir=$1 format bundle inside
  plain_path "$dir" || return 1
  [ "$dir" != "$HOME" ] && [ "$dir" != / ] || return 1
  for inside in "$vt_bin_dir" "$vt_applications_dir" "$vt_icons_dir" "$(dirname "$vt_manifest")"; do
    case "$inside/" in "$dir"/*) return 0 ;; esac
  done
  case "$dir" in "$vt_icons_dir"/*) return 0 ;; esac
  while IFS='|' read -r format bundle; do
    [ -n "$format" ] || continue
    case "$(vt_bundle_destination "$format")/" in "$dir"/*) return 0 ;; esac
  done < <(vt_bundles)
  return 1
}

removed=() emptied=()
remove_path() {
  local path=$1
  if [ -L "$path" ] || [ -f "$path" ]; then
    rm -f "$path" || die "cannot remove $path"
  elif [ -d "$path" ]; then
    rm -rf "$path" || die "cannot remove $path"
  else
    return 0
  fi
  removed+=("$path")
}

files=() folders=()
if [ -f "$vt_manifest" ]; then
  while read -r kind path; do
    case "$kind" in
      file | tree) installable "$path" && files+=("$path") ;;
      dir) folder_on_the_way "$path" && folders+=("$path") ;;
    esac
  done <"$vt_manifest"
else
  # No list (it was removed by hand): what an install puts in place, without its folders.
  files+=("$vt_bin_dir/$vt_program_name" "$vt_bin_dir/$vt_renderer_name" "$vt_desktop_file")
  for icon in "$vt_icons_dir"/*/apps/"$vt_program_name.png"; do files+=("$icon"); done
  while IFS='|' read -r format bundle; do
    [ -n "$format" ] && files+=("$(vt_bundle_destination "$format")/$bundle")
  done < <(vt_bundles)
fi

for path in "${files[@]}"; do
  [ "$path" = "$vt_manifest" ] || remove_path "$path"
done
[ -f "$vt_manifest" ] && remove_path "$vt_manifest"
# Deepest first; a folder that holds anything else stays.
if [ "${#folders[@]}" -gt 0 ]; then
  while IFS= read -r dir; do
    [ -d "$dir" ] && rmdir "$dir" 2>/dev/null && emptied+=("$dir")
  done < <(printf '%s\n' "${folders[@]}" | sort -ru)
fi
[ -d "$vt_icons_dir" ] && [ "${#removed[@]}" -gt 0 ] && touch "$vt_icons_dir"

if [ "$purge" -eq 1 ]; then
  while IFS= read -r path; do remove_path "$path"; done < <(vt_user_data)
  # The maker's folder goes with its web view data when nothing else is in it.
  vantrel="${XDG_CONFIG_HOME:-$HOME/.config}/Vantrel"
  [ -d "$vantrel" ] && rmdir "$vantrel" 2>/dev/null && emptied+=("$vantrel")
fi

if [ "${#removed[@]}" -eq 0 ] && [ "${#emptied[@]}" -eq 0 ]; then
  echo "Nothing of $vt_product_name to remove ($vt_scope install$([ "$purge" -eq 1 ] && echo ", settings of $(id -un)"))."
  exit 0
fi
if [ "${#removed[@]}" -gt 0 ]; then
  echo "Removed:"
  printf '  %s\n' "${removed[@]}"
fi
if [ "${#emptied[@]}" -gt 0 ]; then
  echo "Removed the folders the install had made, empty now:"
  printf '  %s\n' "${emptied[@]}"
fi
if [ "$purge" -eq 0 ]; then
  kept=()
  while IFS= read -r path; do [ -e "$path" ] && kept+=("$path"); done < <(vt_user_data)
  [ "${#kept[@]}" -gt 0 ] && echo "Kept the settings of $(id -un) (--purge removes them too): ${kept[*]}"
fi
exit 0
