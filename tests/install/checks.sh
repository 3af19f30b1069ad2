# Sourced by the installation tests: a temporary directory that goes away at the end, and
# failures that are counted, so that one run reports all of them.
work=$(mktemp -d /tmp/kvot-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Fails unless every program in the directory is stripped: no symbol table and no debug
# sections (the debug symbols stay in the build).
check_stripped() {
  local program
  for program in "$1"/*; do
    if readelf -S "$program" | grep -Eq ' \.(symtab|debug_[a-z]+) '; then
      fail "$program is not stripped"
    fi
  done
}
