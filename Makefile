# Everything a fresh Debian 12 machine needs, as root:
#   make demo   installs what is missing, builds, starts the SEFAZ simulator and runs the communicator on the demo sales
#   make test   installs what is missing, builds and runs the whole test suite
#   make simulador  builds and starts the SEFAZ simulator with throw-away certificates
# Outside CI:
#   make fuzz             builds the libFuzzer targets (clang, ASan+UBSan) in build-fuzz and
#                         runs each for FUZZ_SECONDS, one after the other
#   make test-sanitizers  the whole test suite built with ASan+UBSan in build-asan
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
DEMO_ARGS ?=
SIMULADOR_ARGS ?=
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 1200
FUZZ_TARGETS ?= fuzz_nota fuzz_respostas fuzz_tabela_servicos fuzz_configuracao
ASAN_DIR ?= build-asan

.PHONY: all setup configure build test demo bench simulador clean fuzz fuzz-build test-sanitizers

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

fuzz-build:
	@bash scripts/setup-debian.sh fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNFE_FUZZ=ON \
	  -DNFE_BUILD_TESTS=OFF -DNFE_BUILD_BENCH=OFF -DNFE_BUILD_GUI=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZ_TARGETS)

fuzz: fuzz-build
	@bash scripts/fuzz.sh $(abspath $(FUZZ_DIR)) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

test-sanitizers: setup
	@cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNFE_SANITIZERS=ON \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
	  -DNFE_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && bash $(CURDIR)/scripts/testes-sanitizers.sh -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(ASAN_DIR)
