// The disk graph benchmark's main program: start-up with the command line, the calibration,
// the window with its four buttons and menu, the commands, the graph saved from a log without
// a window, and the shut-down that leaves no test file.
#pragma once

struct Window;
struct WindowEvent;

// The classic words: "A" (batch run), "F n" files, "M n" file MB. The normalised text (each
// word followed by a space) goes into the calibration entry; a bad "F" or "M" value is a
// command error, which turns the batch run off.
constexpr int command_text_size = 4096;
extern char command_text[command_text_size];
extern bool command_error;
extern bool command_files_given, command_file_mb_given;  // a good "F n" or "M n" was read
void read_command_line(const char* command_line);

void main_window_proc(Window* window, const WindowEvent& event);
void idle_step();
// Ends the program after this pass: frees what a run holds and deletes its test files.
void shutdown_program();
int spinplot_main(int argc, char** argv);
