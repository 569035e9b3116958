// What a batch run of flopgrind ends with on the terminal.
#pragma once

// The verdict: PASS, or FAIL with the run's count of wrong values and the first of them.
void flopgrind_summary();
