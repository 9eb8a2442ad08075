# Helpers shared by the install and package checks. Each check script sources
# this file, calls fail for every fault it finds and ends with finish.
failures=0

# A scratch folder for the check, removed however it ends.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures fault(s)" >&2
    exit 1
  fi
}

programs=(lurvo trakkel fendrik quillop)

# The library a program binds to.
libraryOf() {
  case "$1" in
    fendrik) echo libmmio.so.1 ;;
    *) echo libmdm.so.1 ;;
  esac
}

# checkRunpath FILE EXPECTED: a RUNPATH equal to EXPECTED and no RPATH, so that
# LD_LIBRARY_PATH still comes first.
checkRunpath() {
  local dynamic
  dynamic=$(readelf -d "$1")
  local runpath
  runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
  [ "$runpath" = "$2" ] || fail "$1: RUNPATH is '$runpath', expected '$2'"
  if grep -q '(RPATH)' <<<"$dynamic"; then fail "$1: has an RPATH"; fi
}

# boundPath PROGRAM LIBRARY [VAR=VALUE...]: where the dynamic loader binds
# LIBRARY for PROGRAM, with the given environment.
boundPath() {
  local program=$1 library=$2
  shift 2
  env "$@" LD_TRACE_LOADED_OBJECTS=1 "$program" |
    sed -n "s/^[[:space:]]*${library//./\\.} => \\(.*\\) (0x[0-9a-f]*)\$/\\1/p"
}
