#!/bin/sh
# Runs a build's tests with CTest: run-tests.sh BUILD-FOLDER [CTEST-OPTIONS...]
#
# The tests that record what a private PipeWire session played (the names
# ending in "@pipewire") now and then find a period of silence put into the
# sink: PipeWire 0.3.65 does that on this kind of machine, a busy one without
# realtime scheduling, whoever plays (pacat and pw-play as well as our
# programs). When those are the only tests that failed, they are run once
# more, and the result of that run counts. Any other failure fails at once.
set -u
dir=$1
shift
ctest --test-dir "$dir" --output-on-failure "$@" && exit 0
failed="$dir/Testing/Temporary/LastTestsFailed.log"
if [ ! -s "$failed" ] || grep -v '@pipewire$' "$failed" | grep -q .; then
    exit 1
fi
echo
echo "Only tests on the private PipeWire session failed:"
sed 's/^[0-9]*:/    /' "$failed"
echo "Running them once more."
exec ctest --test-dir "$dir" --output-on-failure --rerun-failed "$@"
