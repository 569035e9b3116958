// The timed run: the single-precision transforms of every chosen size, passes_per_size passes
// each, then the double-precision ones, one pass per idle step of the message loop. Only the
// transform is timed; the graph is redrawn after every pass and the log entry written at the
// end of a run that was not stopped.
#pragma once

// Starts (or restarts) a run from its first pass.
void start_run();
// One pass and its bookkeeping; ends the run after its last pass, a stop, or a Cancel of the
// time warning in the double-precision phase.
void run_step();
// One timed pass of a precision at the current size.
void sp_pass();
void dp_pass();

// The batch status text of the pass about to run ("SP    64 K  pass 2 of 5").
void format_pass_status(char* text, int size);
