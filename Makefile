# Thin front for the CMake build: `make run` starts the tool on the shipped data,
# `make test` builds and runs every test, `make bench` runs the benchmarks,
# `make install` and `make package` install it or make its Debian package, `make uninstall`
# removes an install, `make windows` cross-builds it for Windows, `make web` builds the page
# and the tool for node, `make lint` runs clang-tidy over the tool's code.
BUILD ?= build
WINDOWS_BUILD ?= build-windows
WEB_BUILD ?= build-web
LINT_BUILD ?= build-lint
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# The Windows build and its tests under wine join `make test` where wine is installed;
# WINDOWS=off leaves them out.
WINDOWS ?= auto
WINE := $(if $(filter off,$(WINDOWS)),,$(shell command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null))
# The web build and its tests (its unit tests under node, the node build's comparison with
# this one, the page's in headless Chromium) join `make test` where emcc (and, for the page's,
# Chromium) are installed; WEB=off leaves them out.
WEB ?= auto
EMCC := $(if $(filter off,$(WEB)),,$(shell command -v emcc))
CHROMIUM := $(if $(filter off,$(WEB)),,$(shell command -v chromium || command -v chromium-browser))
# The labels of the tests the run of this build leaves out, as one ctest -LE pattern: those
# labelled wine always, which run apart (below), and those labelled web with WEB=off.
empty :=
LEFT_OUT := $(subst $(empty) $(empty),|,$(strip wine $(if $(filter off,$(WEB)),web)))

.PHONY: all deps configure run test bench clean install uninstall package data icon picture windows windows-test web web-test lint

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@./scripts/install-deps

configure: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# Starts the tool as it runs once installed (staged under $(BUILD)/stage) from the directory
# make was started in: it finds the shipped data as an installed tool does, and a relative
# NESTMATE_PRINTER file lands where you are. The tool's fatal report is its own last word, so
# make adds no error line after it; any other failure (a crash, no binary) still fails.
run: all
	@DESTDIR= cmake --install $(BUILD) --prefix "$(abspath $(BUILD))/stage" > /dev/null
	@"$(abspath $(BUILD))/stage/bin/nestmate"; status=$$?; [ $$status -eq 0 ] || [ $$status -eq 255 ]

# The Windows and web builds come first: the tmux bench's tests and the batch comparisons in
# $(BUILD) run their programs. With WINDOWS=off those tests (labelled wine) are left out with
# it, and with WEB=off those labelled web.
# A test that runs a Windows program under wine is run once more before it counts as failed:
# wine itself now and then fails one with nothing of the test's own to blame (ld.so's
# "_dl_fini: Assertion" as wine exits after a passed test, a process ended with status 1
# before its first output while another test's spooler job ends, or a key echoed by the pane's
# terminal before wine's console has made it raw), about once in 5,000 runs. A test that
# fails twice fails the run; the tests of this build's own programs run once.
WINE_RETRY := --repeat until-pass:2
test: all $(if $(WINE),windows) $(if $(EMCC),web)
	./scripts/run-tests $(BUILD) $(JOBS) -LE '$(LEFT_OUT)'
ifneq ($(WINE),)
	./scripts/run-tests $(BUILD) $(JOBS) -L wine $(WINE_RETRY)
	./scripts/run-tests $(WINDOWS_BUILD) $(JOBS) $(WINE_RETRY)
else ifneq ($(WINDOWS),off)
	@echo "note: no wine here, so the Windows tests did not run (scripts/install-deps --windows installs it)"
endif
ifneq ($(EMCC),)
	./scripts/run-tests $(WEB_BUILD) $(JOBS)
ifneq ($(CHROMIUM),)
	./scripts/run-web-tests $(WEB_BUILD) $(BUILD)
else
	@echo "note: no chromium here, so the page's tests did not run (scripts/install-deps --web installs it)"
endif
else ifneq ($(WEB),off)
	@echo "note: no emcc here, so the web build and its tests did not run (scripts/install-deps --web installs them)"
endif

bench: all
	./scripts/run-bench $(BUILD)

# Makes data/nestmate.dat anew from its readable source, data/kinds.txt.
data: configure
	cmake --build $(BUILD) -j $(JOBS) --target make_data
	./$(BUILD)/make_data data/kinds.txt data/nestmate.dat

# Draws packaging/windows.ico, the icon of the Windows build's .exe, anew from its drawing in
# tools/make_icon.cpp.
icon: configure
	cmake --build $(BUILD) -j $(JOBS) --target make_icon
	./$(BUILD)/make_icon packaging/windows.ico

# Draws docs/screen.svg, the README's picture, from a real run in a pseudo-terminal.
picture: all
	./$(BUILD)/tests/screen_picture docs/screen.svg

# Installs the tool, its data under share/nestmate and the manual page; DESTDIR stages it.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what `make install` put under the same PREFIX and DESTDIR (scripts/uninstall says
# how it knows which files those are).
uninstall: all
	./scripts/uninstall "$(BUILD)" "$(PREFIX)" "$(DESTDIR)"

# Makes the Debian package $(BUILD)/nestmate_<version>_<arch>.deb of the same files, in
# place of any older one, so that build/ holds the current package only.
package: all
	cd $(BUILD) && rm -f nestmate_*.deb && cpack

# Cross-builds for Windows with MinGW-w64 into $(WINDOWS_BUILD): the portable code, its unit
# tests, the console probes, and the zip $(WINDOWS_BUILD)/nestmate-<version>-windows-x86_64.zip.
windows:
	@./scripts/install-deps --windows
	@[ -f $(WINDOWS_BUILD)/CMakeCache.txt ] || cmake -S . -B $(WINDOWS_BUILD) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# Runs the Windows build's tests under wine, as ctest runs the native ones.
windows-test: windows
	./scripts/run-tests $(WINDOWS_BUILD) $(JOBS) $(WINE_RETRY)

# Builds the web machine with emscripten into $(WEB_BUILD): nestmate.html, the page (one
# file to open from disk or any static server), nestmate.js, the tool for node, and the unit
# tests that run under node.
web:
	@./scripts/install-deps --web
	@[ -f $(WEB_BUILD)/CMakeCache.txt ] || cmake -S . -B $(WEB_BUILD) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake -DCMAKE_BUILD_TYPE=MinSizeRel
	cmake --build $(WEB_BUILD) -j $(JOBS)

# Runs the web build's unit tests under node, and the page's tests in headless Chromium.
web-test: web all
	./scripts/run-tests $(WEB_BUILD) $(JOBS)
	./scripts/run-web-tests $(WEB_BUILD) $(BUILD)

# Runs clang-tidy with the checks of .clang-tidy over app/, console/ and platform/ as the
# native and the Windows builds compile them (compile databases in $(LINT_BUILD)); fails on
# any finding.
lint:
	@./scripts/install-deps --lint
	./scripts/run-lint $(LINT_BUILD) $(JOBS)

clean:
	rm -rf $(BUILD)
