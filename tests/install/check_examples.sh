#!/usr/bin/env bash
# Runs the examples of the man pages against the host libraries, libmdm on
# the example disc image, and compares what the programs print with what the
# pages say. An example is a block "$ lurvo NAME.mci", "$ regina ./NAME.rexx"
# (Regina with the build's REXX package), "$ trakkel", "$ quillop" or
# "$ fendrik MASK" followed by the output, both streams together; a block
# "$ cat NAME.mci" or "$ cat NAME.rexx" before it gives the script.
# Usage: check_examples.sh BUILD_DIR SOURCE_DIR PAGE...
set -uo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
shift 2
. "$source/tests/install/common.sh"

bash "$source/examples/make-disc-image.sh" "$work" >/dev/null || { fail "no disc image"; finish; }
printf '[cdaudio]\ndevice = tour.cue\n[audio]\noutput = null\n' >"$work/mmpm2.ini"
# REXX scripts run under Regina, with the package of the build.
reginaFrom "$build" "$build/$(buildLibdir "$build")" "$work/bin"

examples=0
for page in "$@"; do
  # The page's example blocks as plain text: "script NAME" or "run COMMAND..."
  # starts a block, "end" closes it, "| " marks its lines.
  awk '
    function close_block() { if (block) print "end"; block = 0 }
    /^\.EX/ { inside = 1; next }
    /^\.EE/ { close_block(); inside = 0; next }
    !inside { next }
    { gsub(/\\-/, "-"); gsub(/\\e/, "\\"); gsub(/\\\(aq/, "\047") }
    /^\$ cat [^ ]*\.(mci|rexx)$/ { close_block(); print "script " $3; block = 1; next }
    /^\$ (lurvo [^ ]*\.mci|regina \.\/[^ ]*\.rexx|trakkel|quillop|fendrik [a-z]+)$/ { close_block(); print "run " substr($0, 3); block = 1; next }
    /^\$ / { close_block(); next }
    block { print "| " $0 }
  ' "$page" >"$work/blocks"
  while read -r kind rest; do
    case $kind in
      script) text=$work/$rest ;;
      run) text=$work/expected ;;
      *) continue ;;
    esac
    : >"$text"
    while IFS= read -r line && [ "$line" != end ]; do
      printf '%s\n' "${line#| }" >>"$text"
    done
    [ "$kind" = run ] || continue
    examples=$((examples + 1))
    read -r program arguments <<<"$rest"
    # shellcheck disable=SC2086 # the arguments are one script name or none
    (cd "$work" && env -u LD_LIBRARY_PATH -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME=/home/me \
      MMPM2_INI="$work/mmpm2.ini" PATH="$build/bin:$work/bin:$PATH" "$program" $arguments \
      >"$work/actual" 2>&1)
    diff "$work/expected" "$work/actual" >"$work/diff" ||
      fail "$(basename "$page"): $rest prints otherwise:"$'\n'"$(cat "$work/diff")"
  done <"$work/blocks"
done
[ "$examples" -gt 0 ] || fail "no example found"
finish
