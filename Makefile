# make run   installs what is missing, builds and opens the calculator
# make test  installs what is missing, builds and runs every test
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test package fuzz bench bench-startup clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/app/kvsolvarin

test: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

package: build
	cmake --build $(BUILD_DIR) --target package
	@ls $(BUILD_DIR)/kvsolvarin_*.deb

fuzz: deps
	fuzz/run.sh

bench: deps
	bench/run.sh

bench-startup: deps
	bench/startup.sh

clean:
	rm -rf $(BUILD_DIR)
