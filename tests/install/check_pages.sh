#!/usr/bin/env bash
# Every man page formats without a single warning, in mandoc and in groff
# through man-db.
# Usage: check_pages.sh PAGE...
set -uo pipefail
failures=0
for page in "$@"; do
  lint=$(mandoc -T lint -W warning "$page" 2>&1)
  if [ $? -ne 0 ] || [ -n "$lint" ]; then
    echo "FAIL: mandoc: $lint" >&2
    failures=$((failures + 1))
  fi
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAIL: man --warnings $page: $warnings" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
