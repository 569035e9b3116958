// Helpers shared by the lanex tests: the offscreen layer, fresh working folders, file text
// and the program state put back to its start-up values.
#pragma once

#include <string>

// ui_init once, on the offscreen platform unless the environment chose one.
void ensure_ui();
// The main window the program would have, created once.
void ensure_main_window();
// A new empty folder under the test's working folder, made current. Returns its path.
std::string enter_fresh_folder(const char* name);
std::string read_text(const std::string& path);
// Every process-wide value of the program back to what start-up leaves before the command.
void reset_program_state();
