// The large-file half of a run: the 1 MB transfer buffer, the test file written in 1 MB
// blocks and read back (or a selected file read), each block one idle step, timed from before
// the file is opened to after it is closed.
#pragma once

#include <cstdint>

#include "mediarun/run.h"

constexpr uint32_t block_bytes = megabyte;  // every large-file transfer
// Twice a block: the small files of the largest size, 2048 KB, are written from it and read
// into it too, and a 1 MB buffer would end half-way through them.
constexpr uint32_t io_buffer_bytes = 2 * megabyte;
extern uint32_t* io_buffer;  // page-aligned, as no-cache transfers need

bool allocate_io_buffer();
void free_io_buffer();
// The 32-bit integers 0, 1, 2 ... in order: every block written holds 0 to 262143, and every
// small file the start of the sequence.
void fill_io_buffer();

// Each returns false when the run stops (status_text and run_failed say why).
// Checks the free space, fills the buffer, starts the clock and creates the test file.
bool prepare_write();
bool write_block();
// After the last block: flush and close inside the timing, then start the small-file clock.
bool finish_write();
bool open_for_reading();
bool read_block();
void finish_read();
// Closes the large file if a phase left it open (the program ends in mid-run).
void close_large_file();
