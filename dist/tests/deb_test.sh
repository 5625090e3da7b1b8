#!/bin/sh
# The Debian package of the build tree, as `make deb` makes it (CPack's DEB
# generator over the same install rules), in a scratch directory:
#   - its control fields: the package name, and dependencies only on the
#     archivers the programs start and on the shared libraries they use;
#   - its contents (dpkg-deb -c): exactly installed-files.txt under /usr,
#     with the same modes, owned by root;
#   - installed into a scratch root with dpkg --root: the same files on the
#     disk; removed again with dpkg -r: nothing of it left.
# Skipped (77) where dpkg-deb is not installed.
#
#   deb_test.sh CPACK BUILD_DIR
set -eu

cpack=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
expected=$here/installed-files.txt

for tool in dpkg-deb dpkg; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: no $tool"
    exit 77
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tw-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The expected listing under /usr: "mode path", sorted.
sed 's|^\([0-7]*\) |\1 usr/|' "$expected" | LC_ALL=C sort >"$scratch/expected"

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
set -- "$scratch"/pkg/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: cpack made no single .deb: $*" >&2; exit 1; }
deb=$1

# Control fields.
[ "$(dpkg-deb -f "$deb" Package)" = tarnwick-ftn ] || fail "the package is not named tarnwick-ftn"
archivers=" arc arj lhasa unzip zip "
found=""
for dep in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//'); do
  case "$archivers" in
    *" $dep "*) found="$found $dep" ;;
    *)
      # Anything else must be what dpkg-shlibdeps added: a package that
      # holds a shared library.
      dpkg-query -L "$dep" 2>/dev/null | grep -q '/lib[^/]*\.so' ||
        fail "Depends names $dep, which is neither an archiver nor a shared library"
      ;;
  esac
done
[ "$(echo $found | tr ' ' '\n' | sort | tr '\n' ' ')" = "arc arj lhasa unzip zip " ] ||
  fail "Depends names the archivers$found, not arc arj lhasa unzip zip"

# Contents: regular files as "mode path", owners apart.
mode() {  # mode -rwxr-xr-x: 755
  echo "$1" | awk '{ m = 0; for (i = 2; i <= 10; i++) m = m * 2 + (substr($1, i, 1) != "-"); printf "%o\n", m }'
}
dpkg-deb -c "$deb" >"$scratch/contents"
: >"$scratch/listed"
while read -r perms owner size day time path; do
  case "$perms" in
    -*|l*) echo "$(mode "$perms") ${path#./}" >>"$scratch/listed" ;;
  esac
  [ "$owner" = root/root ] || fail "$path belongs to $owner"
done <"$scratch/contents"
LC_ALL=C sort -o "$scratch/listed" "$scratch/listed"
diff -u "$scratch/expected" "$scratch/listed" || fail "the package's files differ (- expected, + packaged)"

# Installed into a scratch root and removed again. The archivers are not
# installed in that root, hence --force-depends.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
set -- --root="$root" --log=/dev/null --force-depends
[ "$(id -u)" -eq 0 ] || set -- "$@" --force-not-root
if ! dpkg "$@" -i "$deb" >"$scratch/dpkg.log" 2>&1; then
  fail "dpkg -i: $(cat "$scratch/dpkg.log")"
fi
dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Status}' tarnwick-ftn 2>/dev/null | grep -qx "install ok installed" ||
  fail "dpkg does not list tarnwick-ftn as installed"
(cd "$root" && find usr \( -type f -o -type l \) -printf '%m %p\n' | LC_ALL=C sort) >"$scratch/installed"
diff -u "$scratch/expected" "$scratch/installed" || fail "dpkg -i put other files (- expected, + on the disk)"

if ! dpkg "$@" -r tarnwick-ftn >"$scratch/dpkg.log" 2>&1; then
  fail "dpkg -r: $(cat "$scratch/dpkg.log")"
fi
left=$(cd "$root" && find . -mindepth 1 ! -path ./var ! -path "./var/lib" ! -path "./var/lib/dpkg" ! -path "./var/lib/dpkg/*")
[ -z "$left" ] || fail "dpkg -r left: $left"
if dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Status}' tarnwick-ftn 2>/dev/null | grep -q " ok installed$"; then
  fail "dpkg still lists tarnwick-ftn after dpkg -r"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "$(basename "$deb"): $(wc -l <"$scratch/expected") files, installed and removed cleanly"
