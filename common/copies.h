// Every core at once (--cpus): one copy of a program's batch test per listed processor, each a
// process of its own pinned to its processor, with its own log ("SoakLog-cpu3.txt") and its
// own JSON records. The parent checks that the test areas of all copies together fit in the
// memory the system can back, starts the copies, shows their states on one terminal line,
// passes Ctrl-C, SIGTERM and Esc on to them, waits for all of them and sums up one line per
// processor. A program hands over with copies_take_over once its command line is read.
#pragma once

#include <cstdint>

#include "common/shell.h"
#include "platform/processes.h"

// The usage lines of --cpus, for the usage text of each program that takes it.
extern const char cpus_usage[];

// The options of a program that runs copies, for its shell_start table: --cpus=LIST, and the
// private one a copy is started with (its processor and the parent's summary file).
constexpr int copies_option_count = 3;
extern ShellOption copies_options[copies_option_count];

struct CpuList {
  int count;
  int cpus[max_processors];
};

// Reads "all", "N" (the first N processors this process may use) or a list of processors and
// ranges ("0,2-5"), every one of them among `allowed` and none twice. False with the reason in
// `why`; a value without ',' or '-' is a count, so one processor alone is "3-3".
bool parse_cpus(const char* value, const int* allowed, int allowed_count, CpuList* list,
                char* why, int why_size);
// Processors as the list a user writes: "0-3,8,10-11".
void cpu_ranges_text(const int* cpus, int count, char* out, int size);

// A copy's log: the program's log name with "-cpu3" before its extension; "-CPU3" when the
// name has no lower-case letter, as a name given with the L keyword is upper-cased. False when
// it does not fit in `size`.
bool copy_log_name(const char* log_name, int cpu, char* out, int size);

// What the parent needs of the program.
struct CopySettings {
  const char* command_line;     // the classic words as read, given on to every copy
  uint64_t area_bytes;          // the test area of one copy
  const char* cannot_allocate;  // the program's own text; a "%llu" in it is the KB of all areas
  char* log_name;               // the program's log; in a copy, it becomes the copy's own
  int log_name_size;
  // The area of one copy when its test means to test memory, for the parent's warning of an
  // area that only tests the caches; 0 when the program does not say (each copy then judges
  // its own, and the first copy of each cache gives the warning).
  uint64_t memory_area_bytes = 0;
};

// Call once the command line is read. Started as a copy: this run's log and JSON records
// become the copy's own, and the program goes on (false). Given --cpus: the copies run here and
// the program ends (true) with *status, also after a bad value (1) or a command without Auto
// (the usage, 2). Neither: false.
bool copies_take_over(const CopySettings& settings, int* status);

// In a copy, between two passes of its test (outside any timed span; nothing in a run that is
// no copy): its progress for the parent's terminal line and machine-wide speed. `part` is the
// test of several a run is in: the passes and the work are the part's so far, and a new part
// starts them from 0 again; `errors` are the run's distinct wrong words or values so far, as
// its record counts them. The work is in the unit of `unit` times seconds: MB for "MB/sec",
// MFLOP for "MFLOPS".
void copy_report_progress(int part, int64_t passes, int64_t errors, double work,
                          const char* unit);

// The parent's part, for a list already read: the memory check, the copies' run and the
// summary. Returns the exit status: 3 when a copy logged errors, else 1 when one could not
// start, failed or died, else 0.
int copies_run(const CpuList& cpus, const CopySettings& settings);

// The private option's value that starts a copy on `cpu`, reporting to `summary_path`.
void copy_option_value(int cpu, const char* summary_path, char* out, int size);
// The private option that tells a copy how many copies share its last-level cache, and
// whether it gives the warning of an area that fits in it.
void cache_sharers_option_value(int copies, bool speaks, char* out, int size);
