// What the user has chosen: a folder for a write-and-read run or a file for a read-only run,
// and the large-file size. The panel's buttons and the command-line options both choose
// through these, so a folder or file is resolved and checked the same way in both.
#pragma once

#include <cstdint>

#include "mediarun/run.h"

extern char test_path[path_size];       // " " until a folder or file is chosen
extern char test_file_name[name_size];  // "No file selected", "ZTestRW.zzz" or the file
extern int file_selected, path_selected;
extern int select_file_mode;            // 1 after Select File, 0 after Select Path
extern int64_t selected_file_mb;        // the selected file's whole megabytes
extern int size_index;                  // 1-based in size_choices
extern int chosen_mb;

extern const char no_file_text[];       // "No file selected"

// Back to the start-up choices.
void reset_selection();
// Chooses size_choices[index - 1]; false for an index outside the list.
bool choose_size(int index);
int chosen_small_kb();  // twice the chosen MB

// The folder as the program sees it after changing into it, absolute, into out; the current
// folder is the start folder again afterwards. False when it cannot be entered.
bool resolve_folder(const char* folder, char* out, int size);
// A folder for a write-and-read run (path mode). False when it cannot be entered.
bool select_folder(const char* folder);
// A file for a read-only run: refused with a box when it cannot be found or is smaller than
// 1 MB (nothing is selected then). Its size is taken in 64 bits, so any file is read whole.
bool select_read_file(const char* path);
