// The generated load of the report's benchmark.
#pragma once

// Writes `runs` runs (burn-ins with two processor lines each) as JSON lines; false on any
// failed write.
bool generate_runs(const char* path, int runs);
