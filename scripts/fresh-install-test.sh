#!/usr/bin/env bash
# Before a release: the README's two commands, scripts/main-job.sh then scripts/test.sh, as
# a new user runs them on a minimal Debian, made here with debootstrap (the minbase variant)
# from the mirror of this machine's apt configuration. The root gets a clean clone of the
# current commit (uncommitted changes are not in it).
#   scripts/fresh-install-test.sh RELEASE ROOT      as root; RELEASE bookworm or trixie
# ROOT is a folder outside the repository; anything in it is deleted first. VT_JOBS is
# passed inside. Prints each command's wall time and result, and the CTest summary; the
# logs stay beside ROOT (ROOT.main-job.log, ROOT.test.log). 16 to 25 minutes with VT_JOBS=6.
# One release at a time: the roots share the machine's processes, and the web view tests'
# check for left-over helpers would see those of the other root's run.
set -Eeuo pipefail

die() { echo "fresh-install: $*" >&2; exit 1; }
trap 'echo "fresh-install: failed: $BASH_COMMAND (line $LINENO)" >&2' ERR

[ $# -eq 2 ] || die "usage: scripts/fresh-install-test.sh bookworm|trixie ROOT"
release=$1
target=$(realpath -m "$2")
case "$release" in bookworm | trixie) ;; *) die "release $release: the supported ones are bookworm and trixie" ;; esac
[ "$(id -u)" -eq 0 ] || die "debootstrap, chroot and mount need root: run this as root"

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$repo/scripts/debian-release.sh"
case "$target/" in "$repo"/*) die "ROOT must be outside the repository" ;; esac
[ "$target" != / ] || die "ROOT must not be /"
commit=$(git -C "$repo" rev-parse HEAD) || die "$repo is not a git checkout"
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] \
  || echo "fresh-install: note: uncommitted changes are not tested, only commit $commit"

if ! command -v debootstrap >/dev/null; then
  echo "fresh-install: installing debootstrap"
  apt-get update -qq || die "apt-get update failed"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap \
    || die "apt-get could not install debootstrap"
fi
mirror=$(vt_debian_mirror) || die "apt-get indextargets failed: cannot tell the Debian mirror"
[ -n "$mirror" ] || die "no Debian archive in this machine's apt configuration"
security=$(vt_debian_security_mirror) || security=

mounts=()
inside_pids() {
  local p link
  for p in /proc/[0-9]*; do
    link=$(readlink "$p/root" 2>/dev/null) || continue
    [ "$link" = "$target" ] && echo "${p#/proc/}"
  done
  return 0
}
cleanup() {
  local pids i
  pids=$(inside_pids)
  # shellcheck disable=SC2086
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || echo "fresh-install: could not unmount ${mounts[i]}" >&2
  done
  mounts=()
}
trap cleanup EXIT
mount_in() { # type-or-bind source where
  mkdir -p "$target$3"
  if [ "$1" = bind ]; then mount --bind "$2" "$target$3"; else mount -t "$1" "$2" "$target$3"; fi \
    || die "cannot mount $2 on $target$3"
  mounts+=("$target$3")
}

grep -qs " $target[/ ]" /proc/mounts && die "something is still mounted under $target: unmount it first"
rm -rf --one-file-system "$target"   # never through a mount left behind
mkdir -p "$target"

start=$(date +%s)
echo "fresh-install: debootstrap $release from $mirror into $target"
debootstrap --variant=minbase "$release" "$target" "$mirror" >"$target.debootstrap.log" 2>&1 \
  || die "debootstrap failed (log: $target.debootstrap.log)"
{
  echo "Types: deb"
  echo "URIs: $mirror"
  echo "Suites: $release $release-updates"
  echo "Components: main"
  echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
  if [ -n "$security" ]; then
    echo
    echo "Types: deb"
    echo "URIs: $security"
    echo "Suites: $release-security"
    echo "Components: main"
    echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
  fi
} >"$target/etc/apt/sources.list.d/debian.sources"
rm -f "$target/etc/apt/sources.list"
# This machine's own network settings go along: its name servers, its local certificate
# authorities (the root's ca-certificates takes them in when the bootstrap installs it) and
# its proxy and certificate variables.
cp /etc/resolv.conf "$target/etc/resolv.conf"
if compgen -G "/usr/local/share/ca-certificates/*" >/dev/null; then
  mkdir -p "$target/usr/local/share/ca-certificates"
  cp -r /usr/local/share/ca-certificates/. "$target/usr/local/share/ca-certificates/"
fi
network_env=()
for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY \
            NODE_EXTRA_CA_CERTS SSL_CERT_FILE SSL_CERT_DIR; do
  [ -n "${!name:-}" ] && network_env+=("$name=${!name}")
done
# No init runs in a chroot: packages must not start their services in there.
printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
chmod +x "$target/usr/sbin/policy-rc.d"
echo "fresh-install: debootstrap took $(($(date +%s) - start)) s"

git clone -q --no-hardlinks "$repo" "$target/root/vantrel-gate-lite" || die "git clone of $repo failed"
git -C "$target/root/vantrel-gate-lite" checkout -q --detach "$commit" || die "commit $commit is not in the clone"

mount_in proc proc /proc
mount_in sysfs sys /sys
mount_in bind /dev /dev
mount_in bind /dev/pts /dev/pts
mount_in tmpfs shm /dev/shm
mount_in tmpfs tmp /tmp

run_inside() { # name command
  local log="$target.$1.log" t0 rc
  t0=$(date +%s)
  chroot "$target" /usr/bin/env -i HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin VT_JOBS="${VT_JOBS:-}" "${network_env[@]}" \
    bash -c "cd /root/vantrel-gate-lite && $2" </dev/null >"$log" 2>&1 && rc=0 || rc=$?
  echo "fresh-install: $release $2: exit $rc after $(($(date +%s) - t0)) s (log: $log)"
  return "$rc"
}

echo "fresh-install: commit $commit on $release"
run_inside main-job scripts/main-job.sh || { tail -n 20 "$target.main-job.log"; die "scripts/main-job.sh failed on $release"; }
run_inside test scripts/test.sh || { tail -n 40 "$target.test.log"; die "scripts/test.sh failed on $release"; }
grep -E "tests passed|tests failed" "$target.test.log" | tail -n 1 | sed "s/^/fresh-install: $release: /"
echo "fresh-install: $release passed in $(($(date +%s) - start)) s"
