// The program: start-up with the options of this edition, the main window's commands, and
// the idle step that runs the run states between messages.
#pragma once

#include "platform/ui.h"

void main_window_proc(Window* window, const WindowEvent& event);
void idle_step();
// Reads --path, --mb and --file into the selection; false (with exit_status) when refused.
// Sets auto_mode when one of them asks for a run.
bool read_options();
int mediarun_main(int argc, char** argv);
