// What a batch run of mediarun ends with on the terminal.
#pragma once

// The four rates of the run (one for a reading test), with their sizes and times, as the log
// gives them.
void mediarun_summary();
