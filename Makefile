# The two set-up commands: `make demo` and `make test`. Each installs what is
# missing, configures and builds.

JOBS ?= $(shell nproc)
RELEASE := build/release
# `make test SANITIZE=1` runs the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of its own.
ifeq ($(SANITIZE),1)
TEST := build/test-sanitize
SANITIZE_SETTING := -DTRACEWELL_SANITIZE=ON
else
TEST := build/test
SANITIZE_SETTING :=
endif
TEST_SETTINGS := -DCMAKE_BUILD_TYPE=Debug \
  -DTRACEWELL_PROD_URL=http://prod.tracewell.test \
  -DTRACEWELL_WIKI_URL=http://wiki.tracewell.test \
  -DTRACEWELL_EXTRA_ROOTS=$(CURDIR)/tests/certs/test-root.pem \
  -DTRACEWELL_TIMEOUT_SECONDS=3 \
  $(SANITIZE_SETTING)

BENCH := build/bench
BENCH_PAIRS ?= 7
FUZZ := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := parser report listing encoders

.PHONY: all deps build demo test bench fuzz clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS) --target tracewell tracewell-standin

demo: build
	scripts/demo.sh $(RELEASE)

test: deps
	cmake -S . -B $(TEST) $(TEST_SETTINGS)
	cmake --build $(TEST) -j $(JOBS)
	cd $(TEST) && ctest --output-on-failure -j $(JOBS)

# tracewell against curl on loopback. The bench build trusts the test root
# too, for the HTTPS workload; otherwise it is the release build.
bench: deps
	@command -v curl >/dev/null || { [ "$$(id -u)" -eq 0 ] && apt-get install -y -qq curl || sudo apt-get install -y -qq curl; }
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DTRACEWELL_EXTRA_ROOTS=$(CURDIR)/tests/certs/test-root.pem
	cmake --build $(BENCH) -j $(JOBS) --target tracewell tracewell-bench
	$(BENCH)/bench/tracewell-bench $(BENCH)/tracewell $(BENCH)/generated/roots.pem $(BENCH_PAIRS)

# Each libFuzzer target for FUZZ_SECONDS, seeded with its kept inputs; new
# corpus entries and crashes stay under build/fuzz.
fuzz:
	TRACEWELL_NEED_CLANG=1 scripts/install-deps
	CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRACEWELL_FUZZ=ON -DTRACEWELL_TESTS=OFF
	cmake --build $(FUZZ) -j $(JOBS)
	set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ)/corpus/$$t $(FUZZ)/crashes; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ)/fuzz/fuzz_$$t $(FUZZ)/corpus/$$t fuzz/regressions/$$t -max_total_time=$(FUZZ_SECONDS) \
	    -artifact_prefix=$(FUZZ)/crashes/$$t- > $(FUZZ)/fuzz_$$t.log 2>&1 \
	    || { tail -n 40 $(FUZZ)/fuzz_$$t.log; exit 1; }; \
	  grep -E '^Done' $(FUZZ)/fuzz_$$t.log; \
	done

clean:
	rm -rf build
