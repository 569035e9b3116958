// What both FFT fuzz targets share: the program state back to its start for a build, a canvas
// to draw on, and the program's messages kept off the fuzzer's output.
#pragma once

#include <cstddef>

struct BuildDescription;
struct Canvas;

void fuzz_start();
void fuzz_reset(const BuildDescription& build);
Canvas* fuzz_canvas();
// Drops the messages the program wrote to standard error for the last input: a batch run says
// "No graph found" on every input without one, which would drown the fuzzer's own lines.
// Sanitizer reports write to the file descriptor directly and are never dropped.
void fuzz_drop_messages();
