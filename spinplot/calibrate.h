// The start-up calibration: three short write passes at 1, 2 and 4 KB blocks that lower the
// defaults for a slow drive, and a two-file write and read at 64 KB that warns of a high CPU
// utilisation or of writes much slower than reads. Its lines form the calibration entry.
#pragma once

#include <cstdint>

// The write passes: block size and the most groups of 32 writes (4 MB each); a pass also
// ends after the first group that takes it past a second.
struct CalibrationPass {
  int block_bytes;
  int group_limit;
};
constexpr int calibration_pass_count = 3;
extern CalibrationPass calibration_passes[calibration_pass_count];
extern uint32_t calibration_file_mb;  // of the two files written and read at 64 KB (4)
// Test seam: passes of a few groups and 1 MB files, so whole runs stay short in tests.
void shorten_calibration();
// Test seam: above 0, the seconds per MB every write pass gives, as a drive that slow would.
extern double calibration_test_seconds_per_mb;

// The slow-drive rule on the seconds per MB of the 4 KB pass: about 50 seconds of writing
// (files × file MB × s), at least two files where the size can be halved.
void apply_speed_rule(double seconds_per_mb, int* files, uint32_t* file_mb);

// Block sizes left out of the runs: one for each pass slower than 0.1 MB/s (10 s per MB).
int slow_pass_count(const double seconds_per_mb[calibration_pass_count]);

// True when a stop (Esc, Ctrl-C, SIGTERM) cut the calibration short.
extern bool calibration_stopped;

// The command line as the calibration takes it: the normalised text, logged in batch mode; a
// command error, shown at the end; and the values it gave, which a batch run keeps over the
// slow-drive rule.
struct CalibrationCommand {
  const char* text;
  bool error;
  bool files_given;    // "F n"
  bool file_mb_given;  // "M n"
};
// Called once after the window is shown. False when the log cannot be opened ("Cannot open
// log file 3" said, the calibration skipped).
bool calibrate_disk(const CalibrationCommand& command);
bool quick_calibration();
