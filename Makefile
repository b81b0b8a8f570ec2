# Thin front for the CMake build: `make run` starts the tool on the shipped data,
# `make test` builds and runs every test, `make bench` runs the benchmarks.
BUILD ?= build
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure run test bench clean install data picture

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@./scripts/install-deps

configure: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

run: all
	cd data && ../$(BUILD)/nestmate

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: all
	./scripts/run-bench $(BUILD)

# Makes data/nestmate.dat anew from its readable source, data/kinds.txt.
data: configure
	cmake --build $(BUILD) -j $(JOBS) --target make_data
	./$(BUILD)/make_data data/kinds.txt data/nestmate.dat

# Draws docs/screen.svg, the README's picture, from a real run in a pseudo-terminal.
picture: all
	./$(BUILD)/tests/screen_picture docs/screen.svg

# Installs the tool, its data under share/nestmate and the manual page; DESTDIR stages it.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD)
