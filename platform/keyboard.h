// The asynchronous Esc state. A watcher thread keeps a 16-bit value that changes whenever Esc
// is pressed or released: on X11 from a display connection of its own, so a press is seen
// while a long step holds the main thread; from the controlling terminal when the program is
// its foreground process. SIGINT and SIGTERM count as an Esc press while a run is active, and
// otherwise set the quit flag the program registered.
#pragma once

#include <cstdint>

// One atomic load: cheap enough after every file block.
uint16_t escape_state();

// Started by ui_init; safe to call again.
void keyboard_start();
// Restores the terminal; also done at exit.
void keyboard_stop();
// While a run is active, SIGINT/SIGTERM press Esc; otherwise they set *quit_flag.
void keyboard_set_run_active(bool active);
bool keyboard_run_active();
void keyboard_set_quit_flag(int* quit_flag);
// True once SIGINT or SIGTERM has arrived.
bool keyboard_signal_seen();
// How many SIGINT/SIGTERM arrived while a run was active, over the program's life. A stop
// asked for by a signal stays asked for even when the Esc baseline is taken again.
uint32_t keyboard_stop_signals();
// What stopped a run whose stop-signal count was `signals_baseline` at its start: "Esc" when
// no signal came since, else the latest signal ("Ctrl-C", "SIGTERM", "SIGHUP", "SIGQUIT").
const char* keyboard_stop_cause(uint32_t signals_baseline);

// Test seam: a press and release, as a person at the keyboard would make them.
void keyboard_test_press_escape();
