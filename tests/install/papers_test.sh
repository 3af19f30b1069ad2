#!/usr/bin/env bash
# The papers name one example BBS: every path below /srv, every KVOT_DRIVES, every program path,
# PATH of a crontab and user that the README, the installed manual pages and the installed
# examples name is one of the table below, the installed ones name the programs under the prefix
# they were installed to and the build's KVOT_EXAMPLE_USER, and the manual pages fit 80 columns.
set -uo pipefail
build=$1
source_dir=$2
source "$(dirname "$0")/checks.sh"

# The example BBS: the DOS emulator's drive C: is /srv/bbs/c; the door's data and KVOT.CFG are
# in C:\KVOT\, the user files in C:\RA\, the JAM area of the reports C:\MSG\VOTARIS, the log
# C:\LOGS\ZTK.LOG; the nightly script of kvotpoll's page is /srv/bbs/nightly; the services may
# write below /srv/bbs.  /srv/bbs/c/ra/users.bbs is the README's example of a name found in
# another case.
tree_paths=(/srv/bbs /srv/bbs/c /srv/bbs/c/KVOT /srv/bbs/c/KVOT/KVOT.CFG /srv/bbs/c/KVOT/KVOT2.DAT
            /srv/bbs/c/RA /srv/bbs/c/MSG/VOTARIS /srv/bbs/c/LOGS /srv/bbs/c/LOGS/ZTK.LOG
            /srv/bbs/nightly
            /srv/bbs/c/ra/users.bbs)
# KVOT_DRIVES of the tree, and with a second drive where the variable's form is shown.
drives=("C=/srv/bbs/c;*=C" "C=/srv/bbs/c;D=/mnt/dos;*=C")
cron_entry='30 4 * * *  cd /srv/bbs/c/KVOT && ztk KVOT.CFG || echo "exit code $?"'
user=$(sed -n 's/^KVOT_EXAMPLE_USER:STRING=//p' "$build/CMakeCache.txt")

# Installed as for /usr/local, into a root of its own.
prefix=/usr/local
DESTDIR=$work/root cmake --install "$build" --prefix "$prefix" >/dev/null ||
  { echo "FAIL: cmake --install"; exit 1; }
installed=$work/root$prefix
mkdir -p "$work/papers"
for page in ztk kvotcfg kvotmsg kvotpoll; do
  MANWIDTH=200 man -E UTF-8 -l "$installed/share/man/man1/$page.1.gz" >"$work/papers/$page.1" \
    2>/dev/null || fail "man $page.1"
  wide=$(MANWIDTH=80 man -E UTF-8 -l "$installed/share/man/man1/$page.1.gz" 2>/dev/null |
         awk '{ line = $0; gsub(/[\200-\277]/, "", line) } length(line) > 80')
  [ -z "$wide" ] || fail "$page.1 has lines wider than 80 columns:
$wide"
done
for example in ztk.service ztk-recover.service ztk.cron ztk.logrotate; do
  cp "$installed/share/doc/kvot/examples/$example" "$work/papers/"
done

# What one paper names of the table's kinds, one name a line: "path P", "drives D", "program P",
# "path-of-cron P", "examples P", "user U".
names() {
  grep -oE '/srv/[A-Za-z0-9_./-]*' "$1" | sed 's|[./]*$||; s|^|path |'
  grep -oE "KVOT_DRIVES=['\"]?[^'\" ]*" "$1" | sed "s/^KVOT_DRIVES=['\"]*/drives /"
  grep -oE '(/[a-z]+)*/bin/(ztk|kvotcfg|kvotmsg|kvotpoll)\b' "$1" | sed 's/^/program /'
  grep -oE '^ *PATH=[^ ]*' "$1" | sed 's/^ *PATH=/path-of-cron /'
  grep -oE '(/[a-z]+)*/share/doc/kvot/examples' "$1" | sed 's/^/examples /'
  grep -oE "User=[^ ]*|su [^ ]* [^ ]*\$|(crontab -e\`? as|crontab of|BBS's user|as the user) \`?[a-z_][a-z0-9_-]*" "$1" |
    grep -vE ' (the|and)$' | sed -E "s/^(User=|su |crontab -e\`? as |crontab of |BBS's user |as the user )\`?//; s/ .*//; s/^/user /"
}
check() {  # paper, the prefix it names, its user
  local paper=$1 named_prefix=$2 named_user=$3 kind name
  local cron_path=$named_prefix/bin:/usr/bin:/bin
  [ "$named_prefix" = /usr ] && cron_path=/usr/bin:/bin
  while read -r kind name; do
    case $kind in
      path) [[ " ${tree_paths[*]} " == *" $name "* ]] || fail "$paper names $name" ;;
      drives) [[ " ${drives[*]} " == *" $name "* ]] || fail "$paper sets KVOT_DRIVES=$name" ;;
      program) [[ $name == "$named_prefix/bin/"* ]] || fail "$paper names $name" ;;
      path-of-cron) [ "$name" = "$cron_path" ] || fail "$paper sets PATH=$name" ;;
      examples) [ "$name" = "$named_prefix/share/doc/kvot/examples" ] || fail "$paper names $name" ;;
      user) [ "$name" = "$named_user" ] || fail "$paper names the user $name" ;;
    esac
  done < <(names "$paper")
}
check "$source_dir/README.md" /usr bbs  # the README tells of the package
for paper in "$work"/papers/*; do check "$paper" "$prefix" "$user"; done

# The crontab entry is the same in every paper that shows it.
for paper in "$source_dir/README.md" "$work/papers/ztk.1" "$work/papers/ztk.cron"; do
  grep -qF -- "$cron_entry" "$paper" || fail "$(basename "$paper") has no crontab entry: $cron_entry"
done
# Each paper names the tree, so that the check above has something to check.
for paper in "$source_dir/README.md" "$work"/papers/*; do
  grep -q '/srv/bbs/c' "$paper" || fail "$(basename "$paper") names no path of the tree"
done

[ "$failures" -eq 0 ] && echo "the papers name one tree, the user $user and the programs in $prefix"
exit $((failures > 0))
