// The asynchronous Esc state. A watcher thread keeps a 16-bit value that changes whenever Esc
// is pressed or released: on X11 from the key events of a display connection of its own, so
// no tap is lost and a press is seen while a long step holds the main thread; from the
// controlling terminal when the program is its foreground process. The stop signals (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT) count as an Esc press while a run is active, and otherwise set
// the quit flag the program registered; however many come, they only repeat the request.
// SIGPIPE is ignored, so a closed output is a failed write.
#pragma once

#include <cstdint>

// One atomic load: cheap enough after every file block.
uint16_t escape_state();

// Started by ui_init; safe to call again. False when the watcher thread could not be made:
// the stop signals then keep their default action, so they still end the program.
bool keyboard_start();
// Restores the terminal; also done at exit.
void keyboard_stop();
// While a run is active, the stop signals press Esc; otherwise they set *quit_flag.
void keyboard_set_run_active(bool active);
bool keyboard_run_active();
void keyboard_set_quit_flag(int* quit_flag);
// True once the registered quit flag is set: the program is on its way out (a stop signal
// with no run in progress sets it), so nothing may wait for a person any more.
bool keyboard_quit_requested();
// True once a stop signal has arrived.
bool keyboard_signal_seen();
// How many stop signals arrived while a run was active, over the program's life. A stop
// asked for by a signal stays asked for even when the Esc baseline is taken again.
uint32_t keyboard_stop_signals();
// What stopped a run whose stop-signal count was `signals_baseline` at its start: "Esc" when
// no signal came at all, else the signal that stopped it, or the latest one when it came
// before the run ("Ctrl-C", "SIGTERM", "SIGHUP", "SIGQUIT").
const char* keyboard_stop_cause(uint32_t signals_baseline);

// Test seams: a press and release, as a person at the keyboard would make them; and one key
// event handed to the watcher thread in order, as the X server sends it.
void keyboard_test_press_escape();
void keyboard_test_key(bool down);
