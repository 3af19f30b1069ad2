# Sourced by the installation tests: a temporary directory that goes away at the end, and
# failures that are counted, so that one run reports all of them.
work=$(mktemp -d /tmp/kvot-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
