// Temperatures and clocks beside a burn-in: a sample at the start, one a minute between passes
// (never inside one) and one at the end, kept for the run's JSON record (`samples`, and
// `throttled`, `max_temp_c`, `min_clock_mhz` among its summary figures) and for the terminal
// summary: the highest temperature and lowest clock in one line, and a warning line when the
// clock fell below 90 % of its start (throttling) or a sensor passed its critical mark.
//
// A single run samples in its own thread between passes; the parent of a --cpus run samples
// while it watches the copies, and its samples go into every copy's result line as it passes
// the lines on; a copy takes none.
#pragma once

struct JsonRecord;

// A new run: forgets the last one's samples and takes the start sample.
void samples_begin();
// Between two passes, outside every timed span: a sample when the interval (a minute) has
// passed since the last one. Returns the seconds the sample took (0 when none was taken), for a
// program whose timed span runs on across passes to leave them out of its figures.
double samples_tick();
// The end sample.
void samples_end();
// The samples into the run's record (nothing in a copy); their figures go in with its summary.
void samples_to_json(JsonRecord* record);
// The summary's lines, each passed to `line`: the highest temperature and lowest clock, and
// the warnings.
void samples_lines(void (*line)(const char* text));
// The same lines into the terminal summary (summary_line), with `throttled`, `max_temp_c` and
// `min_clock_mhz` named as its figures (common/headline.h): the JSON summary's and the metrics'.
void samples_summary_lines();

// A copy of a --cpus run (true): the parent samples, this run does not.
void samples_set_left_to_parent(bool left);
// The parent of a --cpus run: the processors its copies keep busy, each one's clock judged
// against its own start. A single run judges the clock of the processor it runs on when the
// sample is taken (the sample is taken in the burn-in's own thread).
void samples_set_busy_cpus(const int* cpus, int count);
// Every result line of a file of JSON lines (a copy's summary file) gets the samples and their
// summary figures; the file is written again. False when it could not be.
bool samples_add_to_lines(const char* path);

// Test seam: the seconds between samples, read from HWBENCH_TEST_SAMPLE_SECONDS when set
// (tests only); 60 otherwise.
double samples_interval_seconds();
