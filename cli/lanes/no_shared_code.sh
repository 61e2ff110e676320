#!/bin/sh
# Fails when an object file of a lane defines a symbol the linker may merge with one of the
# same name elsewhere (weak or unique): the copy it keeps could be code built for AVX2,
# called by code that runs where there is none. Usage: no_shared_code.sh NM OBJECT...
nm=$1
shift
[ $# -gt 0 ] || exit 2
status=0
for o in "$@"; do
    # DW.ref.__gxx_personality_v0 is a pointer to the one personality routine, not code.
    symbols=$("$nm" -C "$o") || exit 2
    shared=$(printf '%s\n' "$symbols" | awk '($2 == "W" || $2 == "V" || $2 == "u") && $3 !~ /^DW\.ref\./')
    if [ -n "$shared" ]; then
        echo "$o defines symbols other files may share:"
        echo "$shared"
        status=1
    fi
done
exit $status
