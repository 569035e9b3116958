// What the write/read and the read tests share inside the driver: the run's text log and JSON
// record, the error details, the screen texts a step draws, and the stop on Esc.
#pragma once

#include <cinttypes>
#include <cstdint>

#include "common/json_record.h"
#include "common/log.h"
#include "wordgrind/driver.h"

// A 64-bit value as 16 upper-case hexadecimal digits, the form every pattern is shown in.
#define HEX16 "%016" PRIX64

extern LogFile* run_log;
extern JsonRecord* run_json;  // the entry's JSON record (null without --json)
extern bool paging_line_pending;  // the paging test's line has not been written yet
extern const char paging_line_start[];
extern const char ok_result_format[];

// Every mismatch the checks counted and every wrong sum: what the error lines report, one bad
// word counted as often as a check finds it.
extern int64_t mismatches_counted;
// Read tests whose wrong sum no compare explained (a word that was wrong only while the sums
// read it): each counts as one wrong word of the run.
extern int64_t unexplained_sums;
// The run's distinct wrong words so far, as its record will count them.
int64_t run_errors_so_far();

// The texts a step draws again with its running line, so a covered window shows them.
extern char test_of_12_line[64];
extern char title_line[128];
extern char test_line[256];

void draw_text(int x, int y, const char* text);
void draw_test_texts();
void draw_running(double mb_per_second);

// The counts line, the records and the banner of the last check_memory's errors.
void log_error_details();
void mark_errors();
void set_last_test_line(int p);
// One test's line of the Write/Read or Read table; `passes` is null when the line shows none.
void json_test_line(const char* table, int p, const char* pattern, bool ok, const double* passes);
// How the entry ended, and the record written with the end of the text entry.
void write_json(bool stopped);
// Esc ends the entry where it stands and the program with it; returns 0 for the step.
int stop_on_escape();
void release_area();

// Words 0 to 7 as fill_pattern takes them: A in 0 to 3, B in 4 to 7.
void store_first_words();
// The test seam's hook at `moment`, when one is set.
inline void fault_point(FaultMoment moment) {
  if (fault_hook) fault_hook(moment);
}
