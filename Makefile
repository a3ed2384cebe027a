# make run   installs what is missing, builds and opens the calculator
# make test  installs what is missing, builds and runs every test
# The configurations are the presets of CMakePresets.json.
JOBS ?= $(shell nproc)

.PHONY: all deps deps-run build run test test-sanitize package fuzz bench bench-startup bench-preise clean

all: build

# What building and running the program needs.
deps-run:
	@scripts/install-deps.sh

# That and what the tests, fuzzing, benchmarks and the package need.
deps:
	@scripts/install-deps.sh --tests

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run: deps-run
	cmake --preset run
	cmake --build --preset run -j $(JOBS)
	build-run/app/kvsolvarin

test: build
	ctest --preset default -j $(JOBS)

# The whole suite once more with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

package: build
	cpack --preset package
	@ls build/kvsolvarin_*.deb

fuzz: deps
	fuzz/run.sh

bench: deps
	bench/run.sh

bench-startup: deps
	bench/startup.sh

bench-preise: deps
	bench/pricelist.sh

# Every folder the targets above build into, and the fuzzers' scratch corpus.
clean:
	rm -rf build build-run build-sanitize build-fuzz build-bench fuzz/corpus-work
