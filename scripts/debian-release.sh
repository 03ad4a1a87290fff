# Sourced by the set-up, test and check scripts: what the project takes from this Debian
# release (its packages, the commands the scripts call, the clang of the fuzz build) and
# where the machine's apt gets Debian from. Supported: Debian 12 and 13 on x86-64.

vt_supported_releases="12 13"

# Prints "ID VERSION_ID ARCH" of this machine, e.g. "debian 12 amd64".
vt_this_release() {
  local id="" version="" arch
  if [ -r /etc/os-release ]; then
    id=$(. /etc/os-release && echo "${ID:-}")
    version=$(. /etc/os-release && echo "${VERSION_ID:-}")
  fi
  arch=$(dpkg --print-architecture 2>/dev/null) || arch=unknown
  echo "${id:-unknown} ${version:-unknown} $arch"
}

vt_release_supported() {
  local id version arch v
  read -r id version arch <<<"$(vt_this_release)"
  [ "$id" = debian ] && [ "$arch" = amd64 ] || return 1
  for v in $vt_supported_releases; do [ "$version" = "$v" ] && return 0; done
  return 1
}

# The fuzz build needs clang with its libFuzzer and sanitizer runtimes (libclang-rt-N-dev);
# every version from 14 on builds it. Newest first.
vt_fuzz_clang_candidates="19 18 17 16 15 14"

# The installed packages and what they provide, a name a line (nodejs of other origins
# provides npm, for one).
vt_installed_names() {
  dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' 2>/dev/null \
    | awk -F'|' '$1 ~ /^ii/ {print $2; n = split($3, p, ","); for (i = 1; i <= n; i++) {
                   sub(/^ +/, "", p[i]); sub(/ .*/, "", p[i]); print p[i] } }'
}

# Installed, or provided by an installed package. Give the names from vt_installed_names
# as the second argument to ask about many.
vt_package_present() {
  local names=${2-$(vt_installed_names)}
  grep -qx -- "$1" <<<"$names"
}

# Of the packages named, those apt offers for this release (apt's own lists; no network).
vt_available_names() {
  apt-cache policy "$@" 2>/dev/null \
    | awk '/^[^ ].*:$/ {name = substr($0, 1, length($0) - 1)}
           /^ *Candidate:/ && $2 != "(none)" {print name}'
}

# The clang version of the fuzz build: the newest one apt has for this release with its
# runtimes (for the bootstrap to install), or with "installed", the newest one in place.
vt_fuzz_clang_version() {
  local mode=${1:-available} n names=() have
  for n in $vt_fuzz_clang_candidates; do names+=("clang-$n" "libclang-rt-$n-dev"); done
  if [ "$mode" = installed ]; then have=$(vt_installed_names); else have=$(vt_available_names "${names[@]}"); fi
  for n in $vt_fuzz_clang_candidates; do
    if grep -qx -- "clang-$n" <<<"$have" && grep -qx -- "libclang-rt-$n-dev" <<<"$have"; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

# JACK's example clients (jack_lsp): part of jackd2 on Debian 12, a package of their own
# from Debian 13 on.
vt_jack_tools_package() {
  if [ -n "$(vt_available_names jack-example-tools)" ]; then echo jack-example-tools; else echo jackd2; fi
}

# Every package the bootstrap installs; clang's version comes from vt_fuzz_clang_version.
# The LV2 gates of LSP, Calf and Zam are the benchmark's peers.
vt_packages() {
  local clang=$1 jack_tools
  jack_tools=$(vt_jack_tools_package)
  echo g++ cmake ninja-build pkg-config dpkg-dev patch ccache \
    libasound2-dev libjack-jackd2-dev libwebkit2gtk-4.1-dev libgtk-3-dev \
    libcurl4-gnutls-dev libfreetype-dev libfontconfig1-dev libx11-dev \
    libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev libjpeg-dev \
    libpng-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev \
    xvfb xauth xdotool x11-utils libgl1-mesa-dri "clang-$clang" "libclang-rt-$clang-dev" \
    chromium nodejs npm imagemagick procps jackd2 ca-certificates xz-utils desktop-file-utils \
    libflac-dev libvorbis-dev libogg-dev sox flac lame vorbis-tools \
    clang-format-19 liblilv-dev lilv-utils lv2-dev sordi jalv linux-perf gdb \
    lsp-plugins-lv2 calf-plugins zam-plugins | tr ' ' '\n'   # the last three: the benchmarks' peers
  [ "$jack_tools" = jackd2 ] || echo "$jack_tools"
}

# The commands the scripts, the tests and the build call, each with the package of
# vt_packages that brings it. Commands of Debian's essential base are in vt_base_commands.
vt_commands() {
  local clang=$1 jack_tools
  jack_tools=$(vt_jack_tools_package)
  cat <<EOF
cmake cmake
ctest cmake
ninja ninja-build
c++ g++
pkg-config pkg-config
ccache ccache
dpkg-source dpkg-dev
patch patch
xz xz-utils
clang-$clang clang-$clang
clang++-$clang clang-$clang
clang-format-19 clang-format-19
Xvfb xvfb
xdotool xdotool
xprop x11-utils
import imagemagick
convert imagemagick
pgrep procps
ps procps
jackd jackd2
gdb gdb
jack_lsp $jack_tools
jalv.gtk3 jalv
chromium chromium
node nodejs
npm npm
sox sox
flac flac
lame lame
oggenc vorbis-tools
oggdec vorbis-tools
desktop-file-validate desktop-file-utils
lv2ls lilv-utils
lv2info lilv-utils
lv2bench lilv-utils
perf linux-perf
lv2_validate lv2-dev
sord_validate sordi
EOF
}

vt_base_commands="bash sh env awk sed grep find cut tr head tail tee sort seq mktemp mkfifo sha256sum
  nproc id cp mv rm mkdir rmdir install timeout ls cat touch basename dirname sleep kill realpath dpkg-query apt-get apt-cache
  script stdbuf taskset"

# apt's index targets of Debian packages, "URI RELEASE LABEL" a line.
vt_debian_targets() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(LABEL)' 'Created-By: Packages'
}

# The URI of the machine's own Debian archive (not its security or updates suites). The
# label comes from the archive's Release file; before the first apt-get update only the
# suite names tell.
vt_debian_mirror() {
  local targets
  targets=$(vt_debian_targets) || return 1
  awk '$2 ~ /-(security|updates|backports)$/ {next}
       $3 == "Debian" {print $1; done = 1; exit}
       $3 == "" && first == "" {first = $1}
       END {if (!done && first != "") print first}' <<<"$targets"
}

# The URI of the machine's Debian security archive, if it has one.
vt_debian_security_mirror() {
  local targets
  targets=$(vt_debian_targets) || return 1
  awk '$2 ~ /-security$/ {print $1; exit}' <<<"$targets"
}
