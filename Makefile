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

.PHONY: all deps build demo test clean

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

clean:
	rm -rf build
