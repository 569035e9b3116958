// The main window and its title bar, where a run shows what it is doing.
#pragma once

struct Window;

extern Window* main_window;

// Sets the title bar text. In batch mode it also shows on the terminal status line, so a run
// without a display says what it is doing as the window's title would.
void show_title(const char* text);
// The title of an idle program, " Keldane's Disk Graph Benchmark ".
void show_main_title();
