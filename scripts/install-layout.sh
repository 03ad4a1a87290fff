# Sourced by install.sh and uninstall.sh: what the product installs and where, for a user
# (under $HOME) or for the whole system (a prefix, /usr/local by default).

vt_program_name=vantrel-gate-lite
vt_renderer_name=vantrel-gate-render
vt_product_name="Vantrel Gate Lite"

# The plug-in bundles, a line per format: "FORMAT|BUNDLE", FORMAT being the format's folder
# under the build's artefacts (and the key of vt_bundle_destination), BUNDLE the bundle's name
# there. A format the build did not make is skipped.
vt_bundles() {
  cat <<EOF_BUNDLES
VST3|Vantrel Gate Lite.vst3
LV2|Vantrel Gate Lite.lv2
EOF_BUNDLES
}

# Where each plug-in format goes: the folders hosts search.
vt_bundle_destination() {
  local format=$1
  case "$vt_scope:$format" in
    user:VST3)   echo "$HOME/.vst3" ;;
    user:LV2)    echo "$HOME/.lv2" ;;
    system:VST3) echo "$vt_prefix/lib/vst3" ;;
    system:LV2)  echo "$vt_prefix/lib/lv2" ;;
    *) return 1 ;;
  esac
}

# The scope: --user or --system; by default the system when run as root, else the user.
# VT_PREFIX moves a system install elsewhere than /usr/local.
vt_choose_scope() {
  vt_scope=${1:-}
  if [ -z "$vt_scope" ]; then
    if [ "$(id -u)" -eq 0 ]; then vt_scope=system; else vt_scope=user; fi
  fi
  vt_prefix=${VT_PREFIX:-/usr/local}
  case "$vt_scope" in
    user)
      vt_bin_dir="$HOME/.local/bin"
      vt_share_dir="${XDG_DATA_HOME:-$HOME/.local/share}" ;;
    system)
      vt_bin_dir="$vt_prefix/bin"
      vt_share_dir="$vt_prefix/share" ;;
  esac
  vt_applications_dir="$vt_share_dir/applications"
  vt_icons_dir="$vt_share_dir/icons/hicolor"
  vt_desktop_file="$vt_applications_dir/$vt_program_name.desktop"
  # Every path the install made, a line each: what uninstall.sh removes.
  vt_manifest="$vt_share_dir/$vt_program_name/installed-files"
}

# The files the programs write for each user, under the user's own home: the standalone
# program's settings and the web view's data (browser storage and cache; the plug-in's web
# views keep theirs there too, one folder per host program).
vt_user_data() {
  echo "$HOME/.config/$vt_product_name.settings"
  echo "${XDG_CONFIG_HOME:-$HOME/.config}/Vantrel/WebView"
}
