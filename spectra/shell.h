// The FFT programs' main program: start-up, the window with its three buttons and its menu
// commands, the idle step, and the batch uses of the options.
#pragma once

struct BuildDescription;
struct Window;
struct WindowEvent;

extern char bmp_file_name[];  // the name the save dialog offers: "Spectra.bmp"

void window_proc(Window* window, const WindowEvent& event);
// The command of a menu item or a button.
void run_command(int id);
void idle_step();
// The window, the RAM rule, the start folder and the versions; false when the window cannot
// be made.
bool start_up();
int spectra_main(int argc, char** argv, const BuildDescription& build);
