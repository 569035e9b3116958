// The start-up sizing of the FFT programs: the largest size the RAM allows, the message when
// it is reduced, and the reservation of the arrays for it.
#pragma once

struct BuildDescription;

// The largest size index a build allows on a machine with ram_mb of RAM.
int size_rule(const BuildDescription& build, int ram_mb);
// Reads the RAM (short_system_summary) and sets total_ram_mb, total_ram_kb, last_size,
// max_size_index, nmax and first_size; clears the results tables.
void size_fft_memory();
// "RAM %dMB, maximum size FFT reduced to %dK" when the largest size is below 1024 K.
void show_ram_message();
// The arrays for nmax points; false (quit_flag set, exit status 1, the failure said) when
// they cannot be had.
bool reserve_fft_memory();
void release_fft_memory();
