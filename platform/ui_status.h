// The terminal status line of batch runs: status texts drawn into a window are mirrored on one
// updating line when standard output is a terminal.
#pragma once

struct Window;

// Batch mode: status texts drawn with ui_draw_status are mirrored on one updating terminal
// line when standard output is a terminal. ui_end_status_line ends that line.
void ui_set_batch_mode(bool on);
void ui_end_status_line();

// Draws a status text into the client canvas with its current font and colours, shows it at
// once and, in batch mode on a terminal, mirrors it on the status line.
void ui_draw_status(Window* window, int x, int y, const char* text);
// The terminal part of ui_draw_status alone, for a program whose window shows its progress
// otherwise (the FFT graph): in batch mode on a terminal, the text on the status line.
void ui_status_line(const char* text);

// The width of the terminal on standard output in columns; 80 when it is unknown. The status
// line holds at most one column less, so the cursor never wraps it.
int ui_terminal_columns();
// True once after each change of the terminal's width (SIGWINCH), so a line built to the old
// width can be built again at once. The first call starts watching.
bool ui_terminal_resized();

// ---- test seam ---------------------------------------------------------------------------------

// Standard output taken as a terminal of `columns` columns (0: as it is).
void ui_test_terminal_columns(int columns);
