// Start-up, the main window, its commands and the main loop's run states.
#pragma once

#include "platform/ui.h"

extern int ram_kb;
extern int client_width, client_height;  // taken once at start-up

void main_window_proc(Window* window, const WindowEvent& event);
// One idle pass of the message loop: the next step of the run, or a wait when idle.
void idle_step();
// The end of a run: the end of the log entry, then the panel with the results.
void end_run();
// The whole program; returns the exit status.
int wordgrind_main(int argc, char** argv);
