// The open and save dialogs.
#pragma once

struct Window;

// Open and save dialogs: filter name ("File (*.txt)") and pattern ("*.txt"), a starting folder
// (null for the current one) and a starting name in `name`, which receives the chosen path.
// After a choice the chosen file's folder is the current folder. False when cancelled.
bool ui_open_file_dialog(Window* owner, const char* filter_name, const char* pattern,
                         const char* initial_dir, char* name, int size);
bool ui_save_file_dialog(Window* owner, const char* filter_name, const char* pattern,
                         const char* initial_dir, char* name, int size);
