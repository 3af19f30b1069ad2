#!/usr/bin/env bash
# Builds the Debian package with `cpack -G DEB` and checks it: the programs (stripped), the
# gzipped manual pages, the changelog and the examples under /usr, dependencies this system can
# satisfy, the maintainer of the build's configuration, lintian's verdict where lintian is
# installed, and that dpkg installs it (into a root of its own, so that the machine is left
# alone).
set -uo pipefail
build=$1
source "$(dirname "$0")/checks.sh"

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
deb=$(ls "$work"/out/kvot_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "FAIL: no .deb in $work/out"; exit 1; }

contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/ztk ./usr/bin/kvotcfg ./usr/bin/kvotmsg ./usr/bin/kvotpoll \
            ./usr/share/man/man1/ztk.1.gz ./usr/share/man/man1/kvotcfg.1.gz \
            ./usr/share/man/man1/kvotmsg.1.gz ./usr/share/man/man1/kvotpoll.1.gz \
            ./usr/share/doc/kvot/README.md ./usr/share/doc/kvot/changelog.gz \
            ./usr/share/doc/kvot/examples/ztk.service ./usr/share/doc/kvot/examples/ztk.timer \
            ./usr/share/doc/kvot/examples/ztk.cron ./usr/share/doc/kvot/examples/ztk.logrotate \
            ./usr/share/doc/kvot/examples/ztk-recover.service; do
  grep -q " $file\$" <<<"$contents" || fail "the package holds no $file"
done
# No manual page uncompressed, no licence file (that choice is the owner's).
grep -Eq '/man/man1/[^ ]*\.1$' <<<"$contents" && fail "the package holds an uncompressed page"
dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x"
check_stripped "$work/unpacked/usr/bin"
zcat "$work/unpacked/usr/share/doc/kvot/changelog.gz" | head -1 | grep -q "^kvot (1.10) " ||
  fail "the packaged changelog does not start with the entry of 1.10"

# Every package it depends on is one this system has, so dpkg -i needs nothing more.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libncursesw6" <<<"$depends" || fail "no dependency on ncursesw: $depends"
for dependency in $(tr ',' '\n' <<<"$depends" | sed 's/(.*)//; s/ //g'); do
  dpkg-query -W "$dependency" >/dev/null 2>&1 || fail "depends on $dependency, not installed here"
done

# The maintainer is the one the build was configured with, in the control file and as the
# changelog's signer.
maintainer=$(sed -n 's/^KVOT_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ -n "$maintainer" ] || fail "the build has no KVOT_PACKAGE_MAINTAINER"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
  fail "Maintainer is \"$(dpkg-deb -f "$deb" Maintainer)\", not \"$maintainer\""
zcat "$work/unpacked/usr/share/doc/kvot/changelog.gz" | grep -qF -- " -- $maintainer  " ||
  fail "the changelog is not signed by $maintainer"

# lintian finds no error but the missing copyright file (the licence is the owner's choice to
# make), and no line of the changelog or the description beyond Debian's limits.
if command -v lintian >/dev/null; then
  lintian "$deb" >"$work/lintian.log" 2>&1
  echo "lintian: $(grep -c '^[EW]: ' "$work/lintian.log") errors and warnings"
  cat "$work/lintian.log"
  unexpected=$(grep -E '^E: ' "$work/lintian.log" | grep -v ': no-copyright-file$'
               grep -E '^W: .*-line-too-long' "$work/lintian.log")
  [ -z "$unexpected" ] || fail "lintian: $unexpected"
else
  echo "lintian is not installed: the package is not checked with it"
fi

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i"; }
dpkg --root="$root" -s kvot 2>/dev/null | grep -q "^Status: install ok installed" ||
  fail "dpkg does not list kvot as installed"
grep -qx "ExecStart=/usr/bin/ztk KVOT.CFG" "$root/usr/share/doc/kvot/examples/ztk.service" ||
  fail "the packaged ztk.service does not run /usr/bin/ztk"
zcat "$root/usr/share/man/man1/ztk.1.gz" | grep -qx "ExecStart=/usr/bin/ztk KVOT.CFG" ||
  fail "the packaged ztk.1 does not name /usr/bin/ztk"
grep -qx "PATH=/usr/bin:/bin" "$root/usr/share/doc/kvot/examples/ztk.cron" ||
  fail "the packaged ztk.cron does not give cron's PATH"
"$root/usr/bin/ztk" --version | grep -q "^ztk (The Votaris Maintenance Utility) 1.10$" ||
  fail "the packaged ztk does not run"
"$root/usr/bin/kvotpoll" --version | grep -q "^kvotpoll (The Votaris polls) 1.10$" ||
  fail "the packaged kvotpoll does not run"

[ "$failures" -eq 0 ] && echo "built and checked $(basename "$deb")"
exit $((failures > 0))
