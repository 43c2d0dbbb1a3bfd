# Entry points for people and CI.
#   make deps    installs what is missing (the only target that runs apt-get or npm)
#   make build   configures and builds the release build (the default)
#   make test    unit, program and corpus-replay tests of the release build, in about a minute
#   make check   everything, in the release build (g++) and the sanitized build (clang), as CI
#   make demo    both converters on the bundled examples
BUILD ?= build
SANITIZED_BUILD ?= build-sanitize
JOBS  ?= $(shell nproc)
QUICK_LABELS ?= ^(unit|program|fuzz)$$

.PHONY: all deps configure build test demo check check-plain check-sanitized clean

all: build

deps:
	bash scripts/deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L '$(QUICK_LABELS)'

# The demo needs only the two programs.
demo: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target pdf3dreport qvmx2html
	bash scripts/demo.sh $(BUILD)

# The whole suite twice: as released (g++), then built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer (leaks and undefined behaviour fail the test that meets them).
# clang also holds the code to its warnings as errors; g++'s flow warnings are unreliable
# on sanitizer-instrumented code.
check: deps
	$(MAKE) check-plain check-sanitized

check-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check-sanitized:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(SANITIZED_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BUILD_BENCHMARKS=OFF
	cmake --build $(SANITIZED_BUILD) -j $(JOBS)
	cd $(SANITIZED_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZED_BUILD)
