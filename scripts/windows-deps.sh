#!/usr/bin/env bash
# Builds the libraries that the Windows build of tarvo-server and of the updater needs and that
# Debian ships no mingw-w64 package of, from Debian's own source packages:
#   SQLite (the amalgamation, compiled here), libsodium (cross-configured, static), cpp-httplib
#   (its single header) and brotli's decoder. zlib comes from the package libz-mingw-w64-dev.
# The sources are fetched with `apt-get source` through a private apt state (its own deb-src list,
# package lists and cache), so the machine's apt configuration is never touched.
# The result is cached outside any build tree, keyed by the source versions, this script and the
# compiler, so that another clone of the repository on this machine reuses it in seconds:
#   ${XDG_CACHE_HOME:-~/.cache}/tarvo/windows-deps/<key>/{include,lib}
# Prints that folder on its last line of standard output.
#   scripts/windows-deps.sh
set -euo pipefail
cache_root=${TARVO_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvo/windows-deps}
host=x86_64-w64-mingw32
cc=$host-gcc-posix
packages=(sqlite3 libsodium cpp-httplib brotli)

log() { echo "windows-deps: $*" >&2; }
die() {
  log "$*"
  exit 1
}

for tool in "$cc" apt-get dpkg-source tclsh make autoreconf; do
  command -v "$tool" >/dev/null || die "$tool is missing (bash scripts/install-deps.sh installs it)"
done
[ -f /usr/$host/lib/libz.a ] || die "zlib for mingw-w64 is missing (package libz-mingw-w64-dev; bash scripts/install-deps.sh)"

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9 # two builds at once wait for each other instead of building the same thing twice

# --- the private apt state ----------------------------------------------------------------------
apt_state=$cache_root/apt
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
# The machine's own Debian mirror, read from its sources; Debian's address otherwise.
mirror=$(grep -hoE '^(URIs:[[:space:]]*|deb[[:space:]]+(\[[^]]*\][[:space:]]+)?)[a-z]+://[^[:space:]]+/debian/?([[:space:]]|$)' \
  /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | grep -oE '[a-z]+://[^[:space:]]+' | head -1 || true)
mirror=${mirror:-http://deb.debian.org/debian}
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/etc/sources.list.d" \
  "$apt_state/etc/preferences.d"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
signed=""
[ -f "$keyring" ] && signed="[signed-by=$keyring] "
echo "deb-src $signed$mirror $codename main" >"$apt_state/etc/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$apt_state/etc/sources.list" -o "Dir::Etc::SourceParts=$apt_state/etc/sources.list.d"
  -o "Dir::Etc::Preferences=$apt_state/etc/preferences" -o "Dir::Etc::PreferencesParts=$apt_state/etc/preferences.d"
  -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache" -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=$(id -un)" -o "Acquire::Languages=none")
refresh_lists() {
  log "reading the source lists of $mirror $codename"
  apt-get "${apt_opts[@]}" -qq update >&2 || die "apt-get update of the private source lists failed"
}
source_version() { apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1; }
ls "$apt_state/lists/"*Sources* >/dev/null 2>&1 || refresh_lists

versions=""
for p in "${packages[@]}"; do
  v=$(source_version "$p")
  [ -n "$v" ] || die "no source package $p in $mirror $codename"
  versions+="$p=$v "
done
compiler=$("$cc" -dumpfullversion)
key=$( (
  echo "$versions"
  echo "$compiler"
  cat "$0"
) | sha256sum | cut -c1-16)
out=$cache_root/$key
if [ -f "$out/.complete" ]; then
  log "cached: $versions($out)"
  echo "$out"
  exit 0
fi

# --- the build, in a scratch folder renamed into place when complete ----------------------------
log "building $versions with $cc $compiler"
work=$(mktemp -d "$cache_root/.build.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/stage
mkdir -p "$stage/include" "$stage/lib" "$work/src"

fetch() { # fetch PACKAGE: unpacks Debian's source into $work/src/PACKAGE-*
  (cd "$work/src" && apt-get "${apt_opts[@]}" -qq source "$1=$2" >/dev/null 2>&1) && return 0
  refresh_lists # the lists may be older than the archive
  (cd "$work/src" && apt-get "${apt_opts[@]}" -qq source "$1" >/dev/null) || die "apt-get source $1 failed"
}
version_of() { echo "$versions" | tr ' ' '\n' | sed -n "s/^$1=//p"; }
for p in "${packages[@]}"; do fetch "$p" "$(version_of "$p")"; done
src_dir() { find "$work/src" -maxdepth 1 -type d -name "$1-*" | head -1; }
jobs=$(($(nproc) > 2 ? 2 : $(nproc)))

# cpp-httplib: header-only.
cp "$(src_dir cpp-httplib)/httplib.h" "$stage/include/"

# SQLite: the amalgamation is generated with the build machine's tclsh, then compiled for Windows.
(
  cd "$(src_dir sqlite3)"
  mkdir -p native && cd native
  ../configure --disable-tcl >/dev/null
  make -s sqlite3.c sqlite3.h >/dev/null
  # Threads shared by the pool; the options the server relies on (WAL, JSON) are on by default.
  "$cc" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=0 -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_DQS=0 -c sqlite3.c -o sqlite3.o
  x86_64-w64-mingw32-ar rcs "$stage/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h sqlite3ext.h "$stage/include/" 2>/dev/null || cp sqlite3.h "$stage/include/"
) >&2

# brotli: the decoder only (the window's asset table is decoded; nothing is compressed on Windows).
(
  cd "$(src_dir brotli)"
  objs=()
  for f in c/common/*.c c/dec/*.c; do
    o=$work/brotli-$(basename "$f" .c).o
    "$cc" -O2 -Ic/include -c "$f" -o "$o"
    objs+=("$o")
  done
  x86_64-w64-mingw32-ar rcs "$stage/lib/libbrotlidec.a" "${objs[@]}"
  cp -r c/include/brotli "$stage/include/"
) >&2

# libsodium: cross-configured, static.
(
  cd "$(src_dir libsodium)"
  [ -x configure ] || autoreconf -fi >/dev/null 2>&1
  CC=$cc ./configure --host=$host --disable-shared --enable-static --prefix="$stage" --disable-dependency-tracking \
    --with-pic=no CFLAGS="-O2" >/dev/null
  make -s -j"$jobs" >/dev/null 2>&1 || make -j1 >/dev/null
  make -s install >/dev/null
) >&2
rm -rf "$stage/lib/pkgconfig" "$stage/lib/"*.la

echo "$versions" >"$stage/VERSIONS"
touch "$stage/.complete"
rm -rf "$out" # a half-made folder from a build that was killed
mv -T "$stage" "$out"
log "built into $out"
# Folders of earlier keys are left for other clones that may still use them; remove by hand.
echo "$out"
