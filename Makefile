# Everything a fresh Debian 12 machine needs, as root:
#   make demo   installs what is missing, builds, starts the SEFAZ simulator and runs the communicator on the demo sales
#   make test   installs what is missing, builds and runs the whole test suite
#   make simulador  builds and starts the SEFAZ simulator with throw-away certificates
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
DEMO_ARGS ?=
SIMULADOR_ARGS ?=

.PHONY: all setup configure build test demo bench simulador clean

all: build

setup:
	@bash scripts/setup-debian.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: build
	@bash scripts/demo.sh $(abspath $(BUILD_DIR)) $(DEMO_ARGS)

bench: build
	@bash scripts/bench.sh $(abspath $(BUILD_DIR))

simulador: build
	@bash scripts/simulador.sh $(abspath $(BUILD_DIR)) $(SIMULADOR_ARGS)

clean:
	rm -rf $(BUILD_DIR)
