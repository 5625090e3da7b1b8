#!/bin/sh
# The installed tree, as `make install DESTDIR=<scratch>` makes it (the
# same cmake --install of the build tree), in a scratch directory:
#   - exactly the files of installed-files.txt, with their modes, under the
#     prefix and nowhere else;
#   - every manual page formatted by man -l without a warning, with its
#     sections, and every page it refers to installed too;
#   - the sample TWTS.CFG read by the suite's own reader without a report;
#   - the examples agreeing with each other and read by their own programs:
#     the script by sh, the binkd fragment by binkd, the systemd units by
#     systemd-analyze (where it is installed), the logrotate file by
#     logrotate (where it is installed);
#   - the uninstall removing all of it and nothing else.
#
#   install_test.sh CMAKE BUILD_DIR SAMPLE_CONFIG_CHECK
set -eu

cmake=$1
build=$2
checker=$3
here=$(cd "$(dirname "$0")" && pwd)
expected=$here/installed-files.txt
uninstall=$here/../uninstall.cmake

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tw-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
prefix=/usr/local
tree=$root$prefix
examples=$tree/share/doc/tarnwick-ftn/examples

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Mode and path of every file and link below $1, relative to it, sorted.
listing() {
  (cd "$1" && find . \( -type f -o -type l \) -printf '%m %P\n' | LC_ALL=C sort)
}

if ! DESTDIR=$root "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi

# The file list.
LC_ALL=C sort "$expected" >"$scratch/expected"
listing "$tree" >"$scratch/got"
if ! diff -u "$scratch/expected" "$scratch/got"; then
  fail "the installed files differ from installed-files.txt (- expected, + installed)"
fi
outside=$(cd "$root" && find . -mindepth 1 ! -path ./usr ! -path ./usr/local ! -path "./usr/local/*")
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

# The manual pages.
if ! command -v man >/dev/null 2>&1; then
  fail "no man command (Debian package man-db, see scripts/install-deps)"
else
  for program in $(sed -n 's|^755 bin/||p' "$scratch/expected"); do
    page=$tree/share/man/man1/$program.1
    [ -f "$page" ] || { fail "$program has no manual page"; continue; }
    if ! LC_ALL=C MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$page" \
        >"$scratch/$program.txt" 2>"$scratch/$program.err" </dev/null; then
      fail "man -l $program.1 failed: $(cat "$scratch/$program.err")"
      continue
    fi
    [ -s "$scratch/$program.err" ] && fail "man -l $program.1 warned: $(cat "$scratch/$program.err")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
      grep -qx "$section" "$scratch/$program.txt" || fail "$program.1 has no $section section"
    done
    grep -Eq "^ *$program +- " "$scratch/$program.txt" || fail "$program.1 does not name $program under NAME"
    grep -q -- "--help" "$scratch/$program.txt" || fail "$program.1 does not list --help"
    grep -q -- "--version" "$scratch/$program.txt" || fail "$program.1 does not list --version"
    for ref in $(grep -o 'tw[a-z0-9]*(1)' "$scratch/$program.txt" | sort -u); do
      [ -f "$tree/share/man/man1/${ref%(1)}.1" ] || fail "$program.1 refers to $ref, which is not installed"
    done
  done
fi

# The sample configuration, read as the programs read it.
"$checker" "$examples/TWTS.CFG" || fail "the sample TWTS.CFG does not read cleanly"

# The settings the examples share with the sample configuration.
setting() {  # setting KEYWORD: the word behind KEYWORD in the sample
  awk -v k="$1" 'toupper($1) == toupper(k) { print $2; exit }' "$examples/TWTS.CFG"
}
primary_zone=$(setting Primary | cut -d: -f1)
outbound=$(setting Outbound)
inbound=$(setting Inbound)
logfile=$(setting LOGFILE)
work=$(sed -n 's/^WORK=//p' "$examples/tarnwick-mail")
tossstat=$(setting TOSSSTAT)
[ "${tossstat%/*}" = "$work" ] || fail "tarnwick-mail works in $work, but TOSSSTAT is $tossstat"
grep -qF "$logfile " "$examples/logrotate-tarnwick" || fail "logrotate-tarnwick does not rotate $logfile"

# The mail-run script.
sh -n "$examples/tarnwick-mail" || fail "tarnwick-mail is not a valid sh script"

# The binkd fragment, completed by the identity lines that Debian's
# binkd.cfg has, its spool directories moved into the scratch directory.
if ! command -v binkd >/dev/null 2>&1; then
  fail "no binkd (Debian package binkd, see scripts/install-deps)"
else
  spool=$scratch/spool
  {
    echo 'sysname "Test"'
    echo 'sysop "Test"'
    echo 'location "Test"'
    echo 'nodeinfo 115200,TCP,BINKP'
    sed "s|/var/spool/ftn|$spool|g" "$examples/binkd-tarnwick.cfg"
  } >"$scratch/binkd.cfg"
  for dir in $(awk '$1 == "domain" { print $3 } $1 ~ /^(temp-)?inbound(-nonsecure)?$/ { print $2 }' \
      "$scratch/binkd.cfg"); do
    mkdir -p "$dir"
  done
  if ! binkd -d "$scratch/binkd.cfg" >"$scratch/binkd.dump" 2>&1; then
    fail "binkd does not take binkd-tarnwick.cfg: $(cat "$scratch/binkd.dump")"
  fi
  relocated() { printf '%s%s' "$spool" "$(printf '%s' "${1%/}" | sed 's|^/var/spool/ftn||')"; }
  awk -v d="$(relocated "$outbound")" -v z="$primary_zone" '$1 == "fidonet" && $2 == d && $3 == z { found = 1 }
      END { exit !found }' "$scratch/binkd.dump" ||
    fail "binkd's domain line is not Outbound ($outbound) without its '/' and the primary zone $primary_zone"
  awk -v d="\"$(relocated "$inbound")\"" '$1 == "inbound" && $2 == d { found = 1 } END { exit !found }' \
    "$scratch/binkd.dump" || fail "binkd's inbound is not Inbound ($inbound)"
  for mask in '*.pkt' '*.PKT'; do
    grep -qF "\"/usr/local/bin/tarnwick-mail\" on \"$mask\"" "$scratch/binkd.dump" ||
      fail "binkd does not run tarnwick-mail on $mask"
  done
fi

# The systemd units, with the script where their ExecStart expects it.
if command -v systemd-analyze >/dev/null 2>&1 && [ -d /usr/lib/systemd/system ]; then
  units=$scratch/units
  mkdir -p "$units/usr/local/bin" "$units/etc/systemd/system" "$units/usr/lib/systemd"
  install -m 755 "$examples/tarnwick-mail" "$units/usr/local/bin/tarnwick-mail"
  cp "$examples/tarnwick-mail.service" "$examples/tarnwick-mail.timer" "$units/etc/systemd/system/"
  cp -a /usr/lib/systemd/system "$units/usr/lib/systemd/"
  if ! systemd-analyze verify --man=no --root="$units" /etc/systemd/system/tarnwick-mail.service \
      /etc/systemd/system/tarnwick-mail.timer >"$scratch/verify" 2>&1 || [ -s "$scratch/verify" ]; then
    fail "systemd-analyze verify: $(cat "$scratch/verify")"
  fi
else
  echo "systemd units not verified: no systemd-analyze"
fi

if command -v logrotate >/dev/null 2>&1; then
  logrotate -d -s "$scratch/logrotate.state" "$examples/logrotate-tarnwick" >"$scratch/logrotate" 2>&1 ||
    fail "logrotate -d: $(cat "$scratch/logrotate")"
else
  echo "logrotate file not checked: no logrotate"
fi

# The uninstall takes away what the install put there, and nothing else.
echo "#!/bin/sh" >"$tree/bin/other-program"
chmod 755 "$tree/bin/other-program"
if ! DESTDIR=$root "$cmake" -DBUILD_DIR="$build" -DPREFIX="$prefix" -P "$uninstall" \
    >"$scratch/uninstall.log" 2>&1; then
  fail "uninstall: $(cat "$scratch/uninstall.log")"
fi
left=$(listing "$tree")
[ "$left" = "755 bin/other-program" ] || fail "after the uninstall there are left: $left"
[ ! -e "$tree/share/doc/tarnwick-ftn" ] || fail "the uninstall left share/doc/tarnwick-ftn"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "installed $(wc -l <"$scratch/expected") files under $prefix; pages, examples and uninstall checked"
