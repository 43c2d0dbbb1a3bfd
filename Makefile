# Entry points for people and CI. Both bootstrap the machine first.
BUILD ?= build
SANITIZED_BUILD ?= build-sanitize
JOBS  ?= $(shell nproc)

.PHONY: bootstrap configure build demo check check-plain check-sanitized clean

bootstrap:
	bash scripts/bootstrap.sh

configure: bootstrap
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The demo needs only the two programs.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target pdf3dreport $(if $(wildcard qvmx2html/src),qvmx2html)
	bash scripts/demo.sh $(BUILD)

# The whole suite twice: as released (g++), then built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer (leaks and undefined behaviour fail the test that meets them).
# clang also holds the code to its warnings as errors; g++'s flow warnings are unreliable
# on sanitizer-instrumented code.
check: check-plain check-sanitized

check-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check-sanitized: bootstrap
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(SANITIZED_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BUILD_BENCHMARKS=OFF
	cmake --build $(SANITIZED_BUILD) -j $(JOBS)
	cd $(SANITIZED_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZED_BUILD)
