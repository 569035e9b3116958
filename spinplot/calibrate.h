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

// The slow-drive rule on the seconds per MB of the 4 KB pass: about 50 seconds of writing
// (files × file MB × s), at least two files where the size can be halved.
void apply_speed_rule(double seconds_per_mb, int* files, uint32_t* file_mb);

// Block sizes left out of the runs: one for each pass slower than 0.1 MB/s (10 s per MB).
int slow_pass_count(const double seconds_per_mb[calibration_pass_count]);

// True when a stop (Esc, Ctrl-C, SIGTERM) cut the calibration short.
extern bool calibration_stopped;

// Called once after the window is shown. `command` is the normalised command text, logged
// in batch mode; a command error is shown at the end.
void calibrate_disk(const char* command, bool command_error);
bool quick_calibration();
