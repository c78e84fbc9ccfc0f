# The two set-up commands: `make demo` and `make test`. Each installs what is
# missing, configures and builds.

JOBS ?= $(shell nproc)
RELEASE := build/release
TEST := build/test
TEST_SETTINGS := -DCMAKE_BUILD_TYPE=Debug \
  -DTRACEWELL_PROD_URL=http://prod.tracewell.test \
  -DTRACEWELL_WIKI_URL=http://wiki.tracewell.test \
  -DTRACEWELL_EXTRA_ROOTS=$(CURDIR)/tests/certs/test-root.pem \
  -DTRACEWELL_TIMEOUT_SECONDS=3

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
