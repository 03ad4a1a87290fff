#!/usr/bin/env bash
# Install and uninstall as a user does, in a private home (with a space in its path) that
# already holds other programs' files: everything of ours arrives, the desktop entry
# validates, the installed program runs and writes its settings and web view data, and
# uninstalling leaves the home exactly as it was (--purge: the program's data gone too).
# Then the same for a system install under a private prefix.
#   round-trip-test.sh <source folder> <build folder>
set -uo pipefail
src=$1
export VT_BUILD_DIR=$2
. "$src/tests/webview/xvfb-session.sh"

scratch=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && vt_stop_program "$pid"; vt_xvfb_stop; rm -rf "$scratch"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Every path under a folder with its kind and, for files, its content's checksum.
snapshot() {
  (cd "$1" && find . -mindepth 1 -printf '%y %p\n' | sort | while read -r kind path; do
     if [ "$kind" = f ]; then echo "$kind $path $(sha256sum <"$path" | cut -c1-16)"; else echo "$kind $path"; fi
   done)
}

same_as() {
  local folder=$1 expected=$2 what=$3
  snapshot "$folder" >"$scratch/now"
  diff "$expected" "$scratch/now" >"$scratch/diff" || { fail "$what:"; sed 's/^/  /' "$scratch/diff" >&2; }
}

others_files() {
  local home=$1
  mkdir -p "$home/.vst3/Another Plugin.vst3/Contents" "$home/.local/bin" "$home/.local/share/applications" \
           "$home/.local/share/icons/hicolor/48x48/apps" "$home/.config/Vantrel"
  echo other >"$home/.vst3/Another Plugin.vst3/Contents/file"
  echo '#!/bin/sh' >"$home/.local/bin/their-tool"
  printf '[Desktop Entry]\nType=Application\nName=Theirs\nExec=their-tool\n' >"$home/.local/share/applications/theirs.desktop"
  echo png >"$home/.local/share/icons/hicolor/48x48/apps/theirs.png"
  echo keep >"$home/.config/their.settings"
  echo keep >"$home/.config/Vantrel/Another Product.settings"
}

# --- for the user -------------------------------------------------------------------------
home="$scratch/home of a user"
others_files "$home"
snapshot "$home" >"$scratch/before"
vt_private_home "$home"

bash "$src/scripts/install.sh" --user >"$scratch/install.out" 2>&1 || { cat "$scratch/install.out" >&2; fail "install --user"; }
bash "$src/scripts/install.sh" --user >"$scratch/install.out" 2>&1 || { cat "$scratch/install.out" >&2; fail "install --user, again over the first"; }
for path in ".vst3/Vantrel Gate Lite.vst3/Contents/x86_64-linux/Vantrel Gate Lite.so" .local/bin/vantrel-gate-lite \
            .local/bin/vantrel-gate-render .local/share/applications/vantrel-gate-lite.desktop \
            .local/share/icons/hicolor/48x48/apps/vantrel-gate-lite.png .local/share/icons/hicolor/256x256/apps/vantrel-gate-lite.png; do
  [ -s "$home/$path" ] || fail "install left no $path"
  grep -qF "$home/${path%%/Contents*}" "$scratch/install.out" || [[ "$path" == *icons* ]] || fail "install did not say where $path went"
done
for size in 16 22 24 32 48 64 128 256 512; do
  identify -format '%wx%h\n' "$home/.local/share/icons/hicolor/${size}x$size/apps/vantrel-gate-lite.png" 2>/dev/null \
    | grep -qx "${size}x$size" || fail "no ${size}x$size icon of that size"
done
entry="$home/.local/share/applications/vantrel-gate-lite.desktop"
desktop-file-validate "$entry" || fail "the installed desktop entry does not validate"
grep -qxF "Exec=\"$home/.local/bin/vantrel-gate-lite\"" "$entry" || fail "Exec does not start the installed program: $(grep ^Exec "$entry")"
"$home/.local/bin/vantrel-gate-lite" --version | grep -q '^Vantrel Gate Lite [0-9]' || fail "the installed program does not tell its version"

# The installed program, run once with its window, writes what --purge is for. The caches of
# the libraries under it (Mesa's shaders, dconf) are theirs and go elsewhere.
vt_xvfb_start || exit 1
XDG_CACHE_HOME="$scratch/cache" "$home/.local/bin/vantrel-gate-lite" >"$scratch/program.log" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  compgen -G "$home/.config/Vantrel/WebView/*/*" >/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
# The desktop ties the window to its entry (and icon) by the window's class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
timeout 20 xdotool search --sync --class "^$wm_class\$" >/dev/null 2>&1 \
  || fail "no window of the class '$wm_class' that the desktop entry names"
sleep 1
vt_stop_program "$pid"; pid=
[ -f "$home/.config/Vantrel Gate Lite.settings" ] || fail "the program wrote no settings file (its log: $(tail -n 5 "$scratch/program.log"))"
compgen -G "$home/.config/Vantrel/WebView/*" >/dev/null || fail "the program's web view kept no data folder"
snapshot "$home" >"$scratch/with-data"

# A damaged list of installed files names things of others: they stay.
manifest="$home/.local/share/vantrel-gate-lite/installed-files"
printf '%s\n' "tree $home/.config/their.settings" "file $home/.local/bin/their-tool" "dir $home/.config" \
  "tree $home/.local/share/icons/hicolor/../../applications" >>"$manifest"

bash "$src/scripts/uninstall.sh" --user >"$scratch/uninstall.out" 2>&1 || fail "uninstall --user"
grep -qF "$home/.local/bin/vantrel-gate-lite" "$scratch/uninstall.out" || fail "uninstall did not list what it removed"
grep -q "Kept the settings" "$scratch/uninstall.out" || fail "uninstall did not say that it kept the settings"
# Without --purge: the home as before, plus the program's own data.
grep -F -e "Vantrel Gate Lite.settings" -e "/WebView" "$scratch/with-data" | sort -u - "$scratch/before" | sort >"$scratch/expected"
same_as "$home" "$scratch/expected" "after uninstall --user, the home differs from before plus the program's data"

bash "$src/scripts/uninstall.sh" --user --purge >"$scratch/purge.out" 2>&1 || fail "uninstall --user --purge"
grep -qF "$home/.config/Vantrel Gate Lite.settings" "$scratch/purge.out" || fail "--purge did not list the settings file"
same_as "$home" "$scratch/before" "after uninstall --purge, the home differs from before the install"
bash "$src/scripts/uninstall.sh" --user --purge >"$scratch/again.out" 2>&1 || fail "uninstall with nothing installed"
grep -q "^Nothing of Vantrel Gate Lite to remove" "$scratch/again.out" || fail "uninstall with nothing installed: $(cat "$scratch/again.out")"

# --- for the system, under a private prefix -----------------------------------------------
prefix="$scratch/prefix"
mkdir -p "$prefix/bin" "$prefix/lib/vst3" "$prefix/share/applications"
echo theirs >"$prefix/bin/their-tool"
snapshot "$prefix" >"$scratch/prefix-before"
VT_PREFIX=$prefix bash "$src/scripts/install.sh" --system >"$scratch/system.out" 2>&1 || { cat "$scratch/system.out" >&2; fail "install --system"; }
grep -q "^Installed for every user of this system" "$scratch/system.out" || fail "a system install did not say so"
for path in "lib/vst3/Vantrel Gate Lite.vst3" bin/vantrel-gate-lite share/applications/vantrel-gate-lite.desktop \
            share/icons/hicolor/48x48/apps/vantrel-gate-lite.png; do
  [ -e "$prefix/$path" ] || fail "install --system left no $path"
  grep -qF "$prefix/$path" "$scratch/system.out" || [[ "$path" == *icons* ]] || fail "install --system did not say where $path went"
done
desktop-file-validate "$prefix/share/applications/vantrel-gate-lite.desktop" || fail "the system's desktop entry does not validate"
VT_PREFIX=$prefix bash "$src/scripts/uninstall.sh" --system >"$scratch/system-un.out" 2>&1 || fail "uninstall --system"
same_as "$prefix" "$scratch/prefix-before" "after uninstall --system, the prefix differs from before"

# Without its list of installed files (deleted by hand), uninstall still removes every file of
# ours; the folders it cannot know it made stay.
VT_PREFIX=$prefix bash "$src/scripts/install.sh" --system >/dev/null 2>&1 || fail "install --system, again"
rm "$prefix/share/vantrel-gate-lite/installed-files"
VT_PREFIX=$prefix bash "$src/scripts/uninstall.sh" --system >/dev/null 2>&1 || fail "uninstall --system without the list"
left=$(cd "$prefix" && find . -type f | grep -v '^./bin/their-tool$')
[ -z "$left" ] || fail "uninstall without the list left files: $left"
[ -s "$prefix/bin/their-tool" ] || fail "uninstall without the list removed another program's file"
same_as "$home" "$scratch/before" "a system install touched the user's home"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "install round trip: all well"
