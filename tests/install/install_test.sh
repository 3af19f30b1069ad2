#!/usr/bin/env bash
# Installs the build into a temporary prefix as `make install` does (stripped) and checks what a
# sysop gets: the four programs, stripped, and their options, the gzipped manual pages (man
# --warnings prints nothing), the README, the changelog and the examples of running ztk every
# night (checked by systemd-analyze where it is installed) and of rotating its log (by logrotate
# where it is installed).
set -uo pipefail
build=$1
source "$(dirname "$0")/checks.sh"
prefix=$work

cmake --install "$build" --prefix "$prefix" --strip >/dev/null ||
  { echo "FAIL: cmake --install"; exit 1; }

docdir=$prefix/share/doc/kvot
for file in bin/ztk bin/kvotcfg bin/kvotmsg bin/kvotpoll share/man/man1/ztk.1.gz \
            share/man/man1/kvotcfg.1.gz share/man/man1/kvotmsg.1.gz share/man/man1/kvotpoll.1.gz \
            share/doc/kvot/README.md share/doc/kvot/changelog.gz \
            share/doc/kvot/examples/ztk.service share/doc/kvot/examples/ztk.timer \
            share/doc/kvot/examples/ztk.cron share/doc/kvot/examples/ztk.logrotate \
            share/doc/kvot/examples/ztk-recover.service; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
check_stripped "$prefix/bin"
zcat "$docdir/changelog.gz" | head -1 | grep -q "^kvot (1.10) " ||
  fail "changelog.gz does not start with the entry of 1.10"

# The manual pages format without a warning, and each has the sections a sysop looks for.
command -v man >/dev/null || fail "man is not installed (package man-db)"
for page in ztk kvotcfg kvotmsg kvotpoll; do
  file=$prefix/share/man/man1/$page.1.gz
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  text=$(MANWIDTH=80 man -E UTF-8 -l "$file" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES \
                 "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || fail "$page.1 has no section $section"
  done
  for variable in KVOT_DRIVES TERM NO_COLOR COMSPEC SHELL; do
    grep -q "$variable" <<<"$text" || fail "$page.1 does not mention $variable"
  done
done

# ztk(1): what each signal does, every exit code, and the cron line that mails a failure.
ztk_page=$(MANWIDTH=80 man -E UTF-8 -l "$prefix/share/man/man1/ztk.1.gz" 2>/dev/null)
grep -q "^SIGNALS\$" <<<"$ztk_page" || fail "ztk.1 has no section SIGNALS"
for signal in SIGINT SIGTERM SIGHUP SIGQUIT SIGTSTP SIGCONT; do
  grep -q "$signal" <<<"$ztk_page" || fail "ztk.1 does not say what $signal does"
done
for code in 0 1 2 3 4 5 6 7 8 64 255; do
  grep -Eq "^ +$code\b" <<<"$ztk_page" || fail "ztk.1 does not document exit status $code"
done
# Which exit codes are also DOS error numbers, and how to tell them apart.
grep -q "A status of 2 to 6 is thus either one of the codes above or a DOS error" \
  <<<"$(tr -s ' \n' ' ' <<<"$ztk_page")" || fail "ztk.1 does not say which codes are DOS errors"
"$prefix/bin/ztk" --help | tr -s ' \n' ' ' | grep -q "so may 2 to 6 be (2 file not found, 3 path" ||
  fail "ztk --help does not say which codes are DOS errors"
grep -q "^ *PATH=$prefix/bin:/usr/bin:/bin\$" <<<"$ztk_page" ||
  fail "ztk.1's crontab does not put $prefix/bin on PATH"
grep -q "^ *30 4 \* \* \*  cd .* && ztk KVOT.CFG || echo " <<<"$ztk_page" ||
  fail "ztk.1's cron line does not run ztk and echo the failure"

# The examples name the installed ztk.
service=$docdir/examples/ztk.service
grep -qx "Type=oneshot" "$service" || fail "ztk.service is not a oneshot service"
grep -q "^WorkingDirectory=/" "$service" || fail "ztk.service has no WorkingDirectory"
grep -q '^Environment="KVOT_DRIVES=' "$service" || fail "ztk.service sets no KVOT_DRIVES"
grep -qx "ExecStart=$prefix/bin/ztk KVOT.CFG" "$service" || fail "ztk.service runs another ztk"
grep -qx "Persistent=true" "$docdir/examples/ztk.timer" || fail "ztk.timer is not persistent"
grep -q "^OnCalendar=" "$docdir/examples/ztk.timer" || fail "ztk.timer has no calendar"
grep -qx "PATH=$prefix/bin:/usr/bin:/bin" "$docdir/examples/ztk.cron" ||
  fail "ztk.cron does not put the installed ztk on PATH"
grep -q "^30 4 \* \* \* .* ztk KVOT.CFG || echo " "$docdir/examples/ztk.cron" ||
  fail "ztk.cron has no nightly line running ztk and echoing its failure"
recover=$docdir/examples/ztk-recover.service
grep -qx "ExecStart=$prefix/bin/ztk --recover KVOT.CFG" "$recover" ||
  fail "ztk-recover.service runs no recovery of the installed ztk"
grep -q "^Before=" "$recover" || fail "ztk-recover.service does not run before the BBS"
grep -qx "WantedBy=multi-user.target" "$recover" || fail "ztk-recover.service does not run at boot"
for setting in ProtectSystem=strict ReadWritePaths=/srv/bbs NoNewPrivileges=yes PrivateTmp=yes \
               ProtectHome=yes; do
  grep -qx "$setting" "$service" || fail "ztk.service does not set $setting"
  grep -qx "$setting" "$recover" || fail "ztk-recover.service does not set $setting"
done
if command -v systemd-analyze >/dev/null; then
  # man:ztk(1) is looked up too: the installed pages are on MANPATH.
  MANPATH=$prefix/share/man systemd-analyze verify "$service" "$docdir/examples/ztk.timer" \
    >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; fail "systemd-analyze verify"; }
  exposure=$(systemd-analyze security --offline=true "$service" 2>/dev/null |
             sed -n 's/^.*Overall exposure level for ztk.service: \([0-9.]*\).*$/\1/p')
  [ -n "$exposure" ] || fail "systemd-analyze security gave no exposure level"
  awk -v e="${exposure:-10}" 'BEGIN { exit !(e < 5.0) }' ||
    fail "ztk.service's exposure is $exposure, not below 5.0"
  MANPATH=$prefix/share/man systemd-analyze verify "$recover" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; fail "systemd-analyze verify ztk-recover.service"; }
else
  echo "systemd-analyze is not installed: the units are not verified"
fi
logrotate_example=$docdir/examples/ztk.logrotate
grep -q "^/.*/ZTK.LOG {" "$logrotate_example" || fail "ztk.logrotate names no log"
if command -v logrotate >/dev/null; then
  # The example as a sysop adapts it: this machine's log and user.
  sed "s|^/.*/ZTK.LOG {|$work/ZTK.LOG {|; s|su [^ ]* [^ ]*\$|su $(id -un) $(id -gn)|" \
    "$logrotate_example" >"$work/ztk.logrotate"
  echo " ! a line" >"$work/ZTK.LOG"
  logrotate --debug --state "$work/logrotate.state" "$work/ztk.logrotate" >"$work/rotate.log" 2>&1 ||
    { cat "$work/rotate.log"; fail "logrotate does not take ztk.logrotate"; }
else
  echo "logrotate is not installed: ztk.logrotate is not tried"
fi


# The installed crontab lines, run as cron runs them (the environment lines as they stand, the
# command by sh), on the sample tree in place of /srv/bbs/c: a complete run, which prints nothing.
cron_tree=$work/cron-tree
"$build/tools/make_demo_bbs" "$cron_tree" >/dev/null || fail "make_demo_bbs"
mv "$cron_tree/kvot" "$cron_tree/KVOT" && cp "$cron_tree/KVOT.CFG" "$cron_tree/KVOT/"
cron_lines=$(sed "s|/srv/bbs/c|$cron_tree|g" "$docdir/examples/ztk.cron")
mapfile -t cron_environment < <(grep -E '^[A-Z_]+=' <<<"$cron_lines")
cron_command=$(grep -E '^30 4 ' <<<"$cron_lines" | sed -E 's/^([^ ]+ +){5}//')
cron_output=$(env -i HOME="$work" "${cron_environment[@]}" /bin/sh -c "$cron_command" 2>&1)
[ $? -eq 0 ] && [ -z "$cron_output" ] || fail "the crontab lines of ztk.cron: $cron_output"
grep -q "Daily Maintenance for" "$cron_tree/logs/ZTK.LOG" 2>/dev/null ||
  fail "the crontab lines of ztk.cron ran no maintenance"

# Each installed program answers -h and -V without a terminal and refuses an unknown option.
for program in ztk:64 kvotcfg:64 kvotmsg:64 kvotpoll:64; do
  name=${program%%:*}
  usage_code=${program##*:}
  binary=$prefix/bin/$name
  for option in -h --help -V --version; do
    case $option in
      -h | --help) expected="^[Uu]sage: $name" ;;
      *) expected="^$name (The Votaris .*) 1.10\$" ;;
    esac
    out=$("$binary" "$option" </dev/null 2>&1)
    code=$?
    [ "$code" -eq 0 ] || fail "$name $option: exit $code"
    grep -q "$expected" <<<"$out" || fail "$name $option: $out"
  done
  err=$("$binary" --no-such-option </dev/null 2>&1 >/dev/null)
  code=$?
  [ "$code" -eq "$usage_code" ] || fail "$name --no-such-option: exit $code, not $usage_code"
  [ "$err" = "$name: unknown option \"--no-such-option\"; try '$name --help'." ] ||
    fail "$name --no-such-option: $err"
  # The exit code of an unknown option is the one the manual page documents.
  MANWIDTH=80 man -E UTF-8 -l "$prefix/share/man/man1/$name.1.gz" 2>/dev/null |
    grep -Eq "^ +$usage_code +.*unknown option" ||
    fail "$name.1 does not document exit status $usage_code"
done

# kvotpoll's manual page shows the nightly script that writes the web page after ztk's run.
kvotpoll_page=$(MANWIDTH=200 man -E UTF-8 -l "$prefix/share/man/man1/kvotpoll.1.gz" 2>/dev/null)
grep -A1 "^ *$prefix/bin/ztk KVOT.CFG || echo " <<<"$kvotpoll_page" |
  grep -Eq "^ *$prefix/bin/kvotpoll --html [^ ]+ KVOT.CFG" ||
  fail "kvotpoll.1 shows no script running the installed kvotpoll --html after ztk"

# The installed kvotpoll reads the sample tree and writes its page.
tree=$work/tree
"$build/tools/make_demo_bbs" "$tree" --native >/dev/null || fail "make_demo_bbs"
out=$("$prefix/bin/kvotpoll" "$tree/KVOT.CFG" </dev/null 2>&1) || fail "kvotpoll: $out"
grep -q "^ 1\. BBS Software  \[mandatory\]$" <<<"$out" || fail "kvotpoll lists no poll: $out"
"$prefix/bin/kvotpoll" --html "$tree/polls.html" "$tree/KVOT.CFG" </dev/null ||
  fail "kvotpoll --html: exit $?"
grep -q "BBS Software" "$tree/polls.html" 2>/dev/null || fail "kvotpoll wrote no page"

[ "$failures" -eq 0 ] && echo "installed and checked under $prefix"
exit $((failures > 0))
