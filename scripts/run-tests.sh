#!/bin/sh
# Runs a build's tests with CTest, once each: run-tests.sh BUILD-FOLDER
# [CTEST-OPTIONS...]. A failing test fails the run; nothing is run again.
# scripts/test-repeat.sh finds a test that fails only now and then.
set -u
dir=$1
shift
exec ctest --test-dir "$dir" --output-on-failure "$@"
