// What a program needs of the system before it starts: descriptors for the display
// connections, the Esc watcher and its files, address space for the libraries under the
// window layer, and threads. Under `ulimit -n` or `ulimit -v` a program that cannot have them
// says which at once and ends, instead of hanging in drawing code or dying inside a library
// with test files left behind.
#pragma once

// Call before ui_init. False, with a one-line reason in `why`, when the program cannot run.
// Under an address-space or a low descriptor limit it also keeps the threads the libraries
// start few and small, and starts them at once, so a later thread that cannot be made cannot
// stall a drawing call.
bool resources_check(char* why, int size);

constexpr int resources_min_descriptors = 32;
constexpr unsigned long long resources_min_address_space = 128ull << 20;
