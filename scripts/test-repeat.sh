#!/bin/sh
# Runs a build's tests several times in a row, to find the cases that fail
# only now and then:
#
#   test-repeat.sh BUILD-FOLDER N [LABEL] [LOAD]
#
# LABEL picks the tests by CTest label (desktop, sound, ...); empty or "all"
# runs the whole suite. TESTS, when set in the environment, narrows them
# further to the names that match it (a CTest -R expression). LOAD is "none" (the default), "stress" (stress-ng
# keeps both cores busy, installed when missing) or "build" (the build
# folder's own sources compiled again, over and over, in a scratch folder).
# Every round runs to its end; at the end each case that failed at least
# once is printed with how often, and the status is 1 if any did. Each
# failed round's output is kept in BUILD/repeat/round-K.log.
set -u
dir=${1:?usage: test-repeat.sh BUILD-FOLDER N [LABEL] [LOAD]}
rounds=${2:?usage: test-repeat.sh BUILD-FOLDER N [LABEL] [LOAD]}
label=${3:-all}
load=${4:-none}
jobs=${JOBS:-2}

out="$dir/repeat"
rm -rf "$out"
mkdir -p "$out"
counts="$out/failures"
: >"$counts"

loader=""
stop_load() {
    if [ -n "$loader" ]; then
        # The whole group of the load (dash's kill takes no "--").
        kill -TERM "-$loader" 2>/dev/null
        wait "$loader" 2>/dev/null
        loader=""
    fi
}
trap 'stop_load' EXIT
trap 'stop_load; exit 130' INT TERM

case "$load" in
none) ;;
stress)
    if ! command -v stress-ng >/dev/null; then
        if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo=sudo; fi
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q stress-ng >/dev/null
    fi
    # Both cores busy with arithmetic and memory traffic, at a low priority
    # as a desktop's background work would be, for as long as the rounds run.
    setsid nice -n 5 stress-ng --cpu 2 --vm 1 --vm-bytes 256M --quiet >/dev/null 2>&1 &
    loader=$!
    ;;
build)
    scratch="$out/load-build"
    src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt")
    setsid sh -c "while :; do rm -rf '$scratch'; \
        cmake -S '$src' -B '$scratch' -DDRVARDEN_BUILD_BENCH=OFF >/dev/null 2>&1; \
        nice -n 5 cmake --build '$scratch' -j2 >/dev/null 2>&1; done" &
    loader=$!
    ;;
*)
    echo "test-repeat.sh: LOAD is none, stress or build, not '$load'" >&2
    exit 2
    ;;
esac

select=""
[ "$label" = all ] || select="-L $label"
[ -z "${TESTS:-}" ] || select="$select -R $TESTS"
failed_rounds=0
k=1
while [ "$k" -le "$rounds" ]; do
    log="$out/round-$k.log"
    # shellcheck disable=SC2086
    if ctest --test-dir "$dir" --output-on-failure -j"$jobs" $select >"$log" 2>&1; then
        printf 'round %d of %d: passed (%s)\n' "$k" "$rounds" "$(grep -o '[0-9]* tests failed out of [0-9]*\|100% tests passed.*' "$log" | tail -1)"
        rm -f "$log"
    else
        failed_rounds=$((failed_rounds + 1))
        printf 'round %d of %d: FAILED, see %s\n' "$k" "$rounds" "$log"
        sed 's/^[0-9]*://' "$dir/Testing/Temporary/LastTestsFailed.log" >>"$counts"
    fi
    k=$((k + 1))
done
stop_load

echo
if [ ! -s "$counts" ]; then
    echo "every round passed: $rounds of $rounds (label $label, load $load)"
    exit 0
fi
echo "$failed_rounds of $rounds rounds failed (label $label, load $load); cases that failed:"
sort "$counts" | uniq -c | sort -rn | while read -r n name; do
    printf '  %3d of %d  %s\n' "$n" "$rounds" "$name"
done
exit 1
