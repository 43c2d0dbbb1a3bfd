# Entry points for people and CI. Both bootstrap the machine first.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: bootstrap configure build demo check clean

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

check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
