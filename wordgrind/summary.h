// What a batch run of wordgrind ends with on the terminal.
#pragma once

// The verdict: PASS, or FAIL with the run's count of wrong words and the first of them.
void wordgrind_summary();
