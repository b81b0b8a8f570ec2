#!/bin/bash
# terminal_figures.sh: the tool's terminal figures (bytes sent per step beside an ncurses
# program drawing the same screens and beside the cheapest sequence found, time to the first
# message, idle cost) measured on the real binary in a pseudo-terminal. Measurements only:
# it never fails the run.
build=${1:-build}
for probe in "$build/tests/measure_terminal" "$build/measure_terminal"; do
  if [ -x "$probe" ]; then
    "$probe" "$build/ncurses_reference" || echo "terminal figures: the measuring program ended with status $?"
    exit 0
  fi
done
echo "terminal figures: $build/tests/measure_terminal is not built (tests/e2e/measure_terminal.cpp)"
exit 0
