// The memory reading test's main program: start-up, the batch command, the commands of the
// menu and panel, and the run states driven one step per idle pass of the message loop.
#pragma once

struct Window;
struct WindowEvent;

// The default ladder length for the installed RAM: the largest size about a quarter of it.
int size_steps_for_ram(int ram_kb);
// Reads the upper-cased command line: batch_text, auto_mode, and size_steps and
// min_test_seconds where KB and msecs give positive values.
void read_batch_command(const char* command_line);
// Creates the main window, reads the command, sizes the run and shows the window (and,
// unless in auto mode, the panel). False when the window cannot be created.
bool start_up(const char* command_line);
void window_proc(Window* window, const WindowEvent& event);
void idle_step();
int lanex_main(int argc, char** argv);
