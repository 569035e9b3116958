// What a batch run of spinplot ends with on the terminal.
#pragma once

// Write and read MB/s by block size, the DMA and random figures, and how the page cache was
// treated, as the run's log entry gives them.
void spinplot_summary();
