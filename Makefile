# Thin wrapper around CMake: make demo | test | fuzz | bench | install PREFIX=... | package
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
RELEASE_BUILD ?= build-release
CLANG_BUILD   ?= build-clang
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_DIR   := $(BUILD)/demo
# Warnings are errors in `make test` (and so in CI); WERROR=ON asks for it in any build.  Left
# empty, a build directory keeps what it was configured with.
WERROR     ?=
WERROR_FLAG = $(if $(WERROR),-DKVOT_WERROR=$(WERROR))
# The JAM peer tests' copy of fidonet-jam is installed once into this cache, for every build
# directory; a failed install is not tried again while KVOT_PEER_RUN stays the same.
KVOT_PEER_CACHE ?= $(or $(XDG_CACHE_HOME),$(or $(HOME),/tmp)/.cache)/kvot-peers
ifndef KVOT_PEER_RUN
KVOT_PEER_RUN := $(shell date +%s.%N)
endif
export KVOT_PEER_CACHE KVOT_PEER_RUN

.PHONY: all build asan test fuzz demo bench install package release clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR_FLAG)
	cmake --build $(BUILD) -j $(JOBS)

asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKVOT_SANITIZE=ON $(WERROR_FLAG)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test: WERROR = ON
test: build asan
	bash tests/run_ctest.sh $(BUILD) $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  bash tests/run_ctest.sh $(ASAN_BUILD) $(JOBS)
	FUZZ_BUILD=$(FUZZ_BUILD) JOBS=$(JOBS) bash tests/fuzz/run_fuzzers.sh

# The optimised build with g++ and with clang++, warnings as errors; the clang++ build runs the
# tests too.
release: WERROR = ON
release:
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release $(WERROR_FLAG)
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ $(WERROR_FLAG)
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	bash tests/run_ctest.sh $(CLANG_BUILD) $(JOBS)

# libFuzzer targets built with clang++, each run for a few seconds (skipped without clang++).
fuzz:
	FUZZ_BUILD=$(FUZZ_BUILD) JOBS=$(JOBS) bash tests/fuzz/run_fuzzers.sh

demo: build
	bash tools/run_demo.sh $(BUILD)

bench: build
	bash bench/run_bench.sh $(BUILD)

# The programs installed stripped, as a package holds them.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# A Debian package of the four programs, their manual pages and examples, in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(RELEASE_BUILD) $(CLANG_BUILD)
