# The two commands of this project:
#   make run    set up, build and start the program
#   make test   set up, build and run every test
# Both install the Debian packages they need first (see scripts/install-deps.sh).

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= 2
# Warnings stop the build only where we ask for it: CI exports
# DRVARDEN_WERROR=ON (.ci/run), as do the CMake presets. A user's build keeps
# the warnings and goes on.
DRVARDEN_WERROR ?= OFF
CMAKE_COMMON := -DDRVARDEN_WERROR=$(DRVARDEN_WERROR)

.PHONY: all deps configure build run test asan test-asan test-tsan bench soak package format clean \
        test-fresh test-repeat architecture

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_COMMON)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/bin/DrVardenFree

test: build
	./scripts/run-tests.sh $(BUILD) -j$(JOBS)

# The tests N times in a row, to find the ones that fail only now and then:
# LABEL picks them by CTest label (all by default), TESTS by name (a CTest
# -R expression), LOAD keeps the machine busy meanwhile (none, stress or
# build; see scripts/test-repeat.sh). Prints each case that failed at least
# once, with how often.
N     ?= 20
LABEL ?= all
LOAD  ?= none
TESTS ?=
test-repeat: build
	JOBS=$(JOBS) TESTS='$(TESTS)' ./scripts/test-repeat.sh $(BUILD) $(N) $(LABEL) $(LOAD)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRVARDEN_SANITIZE=ON -DDRVARDEN_BUILD_BENCH=OFF $(CMAKE_COMMON)
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	    ./scripts/run-tests.sh $(ASAN_BUILD) -j$(JOBS)

# The tests that play sound or run the sound threads against the main thread
# (CTest label "sound") under ThreadSanitizer. Only their programs are built:
# the test binaries and, as a dependency, the tonegen command that some of
# them start. The suppressions cover races inside
# uninstrumented system libraries only (tests/tsan.supp). A test binary that
# gets the label must be added here and to the tsan build preset
# (CMakePresets.json): a discovered test whose binary was not
# built is not listed under its label and would be passed over unseen.
TSAN_TARGETS := test_pulse_fixture test_bass_sdl test_sound_end_to_end test_playsound \
                test_tonegen_cli test_drvarden_play
# A report does not stop the process: the test runs on, ends the programs it
# started and its sound server, and the process then exits with status 66, so
# the test fails with every report in its output. (Stopping at the first
# report left the tonegen command looping, with no test left to signal it.)
TSAN_OPTIONS_TEST := halt_on_error=0 exitcode=66 second_deadlock_stack=1 \
                     suppressions=$(CURDIR)/tests/tsan.supp

test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRVARDEN_SANITIZE_THREAD=ON -DDRVARDEN_BUILD_BENCH=OFF $(CMAKE_COMMON)
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target $(TSAN_TARGETS)
	TSAN_OPTIONS="$(TSAN_OPTIONS_TEST)" \
	    ./scripts/run-tests.sh $(TSAN_BUILD) -L sound -j$(JOBS)

bench: build
	@for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b; done

# The basic program's ten steps in real time (about 31 minutes) on a private
# sound server, everything it plays recorded and checked; writes the report
# and the timeline picture to docs/. Not part of make test. SOAK_SERVER is
# pulseaudio (the report docs/soak-report.md) or pipewire
# (docs/soak-report-pipewire.md).
SOAK_ARGS ?=
SOAK_SERVER ?= pulseaudio
SOAK_SUFFIX := $(if $(filter pipewire,$(SOAK_SERVER)),-pipewire,)
soak: build
	DRVARDEN_TEST_SERVER=$(SOAK_SERVER) ./$(BUILD)/bin/soak_basic_program \
	    --report docs/soak-report$(SOAK_SUFFIX).md --picture docs/soak-timeline$(SOAK_SUFFIX).png \
	    --capture $(BUILD)/soak-capture$(SOAK_SUFFIX).raw $(SOAK_ARGS)

# The Debian package of the program, written to $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB

# Windows: the tree cross-compiled with mingw-w64 into $(WINDOWS_BUILD), on
# libraries built from Debian's source packages and cached per release in
# ~/.cache/drvarden-windows/ (scripts/windows-deps.sh; Qt takes about 15
# minutes the first time); make test-windows runs its tests under Wine.
WINDOWS_BUILD ?= build-windows
.PHONY: windows test-windows bench-windows
windows:
	JOBS=$(JOBS) DRVARDEN_WERROR=$(DRVARDEN_WERROR) ./scripts/windows.sh build $(WINDOWS_BUILD)

test-windows:
	JOBS=$(JOBS) DRVARDEN_WERROR=$(DRVARDEN_WERROR) ./scripts/windows.sh test $(WINDOWS_BUILD)

# The stream rendering and export benchmarks, on this machine and under Wine.
bench-windows:
	JOBS=$(JOBS) DRVARDEN_WERROR=$(DRVARDEN_WERROR) ./scripts/windows.sh bench $(WINDOWS_BUILD)

# The README's `make test` on a fresh minimal Debian root made by debootstrap
# (DIST=bookworm or trixie), from a clean clone of the committed HEAD; then
# the package built and installed there. Needs root or sudo.
DIST ?= trixie
test-fresh:
	./scripts/test-fresh.sh $(DIST)

# Coverage-guided fuzzing with libFuzzer and clang (fuzz/, README "Testing").
# make fuzz runs each target for FUZZ_SECONDS over a copy of its corpus in
# $(FUZZ_BUILD)/corpus/; make fuzz-check runs the committed corpus and a
# short round of fuzzing, for CI. Inputs that fail land in $(FUZZ_BUILD)/findings/.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 180
FUZZ_CHECK_SECONDS ?= 20
FUZZ_TARGETS := fuzz_form_stream fuzz_wave_image_check fuzz_note_names fuzz_tonegen_command \
                fuzz_program_file
# Output of the targets is dropped; libFuzzer's and the sanitizers' reports
# are kept. Run a target on a found input to see its own message.
FUZZ_FLAGS   ?= -close_fd_mask=3 -timeout=30 -rss_limit_mb=2048

.PHONY: fuzz-build fuzz fuzz-check

fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRVARDEN_FUZZ=ON $(CMAKE_COMMON) \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j$(JOBS)

fuzz: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/findings; status=0; \
	for t in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$t; cp -n fuzz/corpus/$$t/* $(FUZZ_BUILD)/corpus/$$t/; \
	    echo "== $$t: $(FUZZ_SECONDS) s"; \
	    $(FUZZ_BUILD)/bin/$$t $(FUZZ_FLAGS) -dict=fuzz/$$t.dict -max_total_time=$(FUZZ_SECONDS) \
	        -artifact_prefix=$(FUZZ_BUILD)/findings/$$t- $(FUZZ_BUILD)/corpus/$$t || status=1; \
	done; exit $$status

fuzz-check: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/findings; status=0; \
	for t in $(FUZZ_TARGETS); do \
	    echo "== $$t: the committed corpus"; \
	    $(FUZZ_BUILD)/bin/$$t $(FUZZ_FLAGS) -runs=0 \
	        -artifact_prefix=$(FUZZ_BUILD)/findings/$$t- fuzz/corpus/$$t || status=1; \
	    echo "== $$t: $(FUZZ_CHECK_SECONDS) s"; \
	    rm -rf $(FUZZ_BUILD)/check-corpus/$$t; mkdir -p $(FUZZ_BUILD)/check-corpus/$$t; \
	    $(FUZZ_BUILD)/bin/$$t $(FUZZ_FLAGS) -dict=fuzz/$$t.dict -max_total_time=$(FUZZ_CHECK_SECONDS) \
	        -artifact_prefix=$(FUZZ_BUILD)/findings/$$t- $(FUZZ_BUILD)/check-corpus/$$t \
	        fuzz/corpus/$$t || status=1; \
	done; exit $$status

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The picture of the layers on docs/ARCHITECTURE.md, from its Graphviz source.
architecture: docs/architecture.dot
	dot -Tsvg docs/architecture.dot -o docs/architecture.svg

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
