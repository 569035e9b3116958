// The program around the driver: the test panel, the main window's commands, start-up and
// the run states of the message loop.
#pragma once

struct Dialog;
struct DialogEvent;
struct Window;
struct WindowEvent;

// Releases the start-up buffers and any work area, and sets quit_flag: the program ends.
void release_buffers();

int panel_proc(Dialog* dialog, const DialogEvent& event);
void main_window_proc(Window* window, const WindowEvent& event);
// One pass of the message loop with no message waiting, by run_state.
void idle_step();
// State 3: the end of the log entry, then the panel with the results, or the program's end.
void end_run();
// The whole program; returns the exit status.
int flopgrind_main(int argc, char** argv);
