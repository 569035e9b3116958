// Folder and file choices, resolved to absolute paths once, when chosen.
#include "mediarun/selection.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/shell.h"
#include "mediarun/resources.h"
#include "platform/files.h"

// Keeps the one current choice that start_write_read and start_read_only later turn into a run.
// Folders, and the folder part of a file path, pass through resolve_folder, so what is stored no
// longer depends on the current folder. Choosing a folder drops a selected file, and choosing a
// file drops a selected folder.
char test_path[path_size] = " ";
char test_file_name[name_size] = "No file selected";
int file_selected = 0, path_selected = 0;
int select_file_mode = 1;
int64_t selected_file_mb = 0;
int size_index = default_size_index;
int chosen_mb = size_choices[default_size_index - 1];

const char no_file_text[] = "No file selected";

void reset_selection() {
  snprintf(test_path, sizeof test_path, " ");
  snprintf(test_file_name, sizeof test_file_name, "%s", no_file_text);
  file_selected = path_selected = 0;
  select_file_mode = 1;
  selected_file_mb = 0;
  choose_size(default_size_index);
}

// An index outside 1 to 11 leaves the previous size in force; 11 gives 1024 MB.
bool choose_size(int index) {
  if (index < 1 || index > size_choice_count) return false;
  size_index = index;
  chosen_mb = size_choices[index - 1];
  return true;
}

int chosen_small_kb() { return 2 * chosen_mb; }

bool resolve_folder(const char* folder, char* out, int size) {
  bool entered = set_current_folder(folder);
  bool known = entered && current_folder(out, size) > 0;
  // Done even when the folder could not be entered, so that the next relative path is again taken
  // from the start folder. It needs program_dir to be filled first, as mediarun_main does.
  if (program_dir[0]) set_current_folder(program_dir);
  return known;
}

bool select_folder(const char* folder) {
  // Resolved into a local buffer, so a folder that cannot be entered leaves the earlier selection
  // as it was.
  char resolved[path_size];
  if (!resolve_folder(folder, resolved, sizeof resolved)) return false;
  snprintf(test_path, sizeof test_path, "%s", resolved);
  snprintf(test_file_name, sizeof test_file_name, "%s", large_file_name);
  select_file_mode = 0;
  path_selected = 1;
  file_selected = 0;
  return true;
}

// Refuses a selection: the box, and nothing selected.
static bool refuse_file(const char* text, const char* caption) {
  report_error(text, caption);
  // An earlier choice is dropped as well, though test_path keeps its old text.
  snprintf(test_file_name, sizeof test_file_name, "%s", no_file_text);
  file_selected = path_selected = 0;
  return false;
}

bool select_read_file(const char* path) {
  select_file_mode = 1;
  // The folder part and the name part, as an open-file dialog gives them.
  const char* slash = strrchr(path, '/');
  // "/data/a.iso" splits into "/data" and "a.iso", "/a.iso" into "/" and "a.iso", and a bare
  // "a.iso" gets the folder ".".
  const char* name = slash ? slash + 1 : path;
  char folder[path_size];
  if (!slash)
    snprintf(folder, sizeof folder, ".");
  else if (slash == path)
    snprintf(folder, sizeof folder, "/");
  else
    snprintf(folder, sizeof folder, "%.*s", int(slash - path), path);
  char resolved[path_size];
  uint64_t size = 0;
  char full[shown_path_size];
  // The copy into folder may have been cut, so the lengths are checked before it is used. A path
  // ending in '/' has an empty name and is refused below.
  bool fits = strlen(name) < name_size && (!slash || size_t(slash - path) < sizeof folder);
  if (!*name || !fits || !resolve_folder(folder, resolved, sizeof resolved))
    return refuse_file(failed_open_text, error_caption);
  snprintf(full, sizeof full, "%s%s%s", resolved, strcmp(resolved, "/") == 0 ? "" : "/", name);
  if (!file_find(full, &size)) return refuse_file(failed_open_text, error_caption);
  if (size < megabyte) {
    char text[64];
    snprintf(text, sizeof text, " File Size  %" PRIu64 " bytes", size);
    return refuse_file(text, "File MUST be at least 1 MB");
  }
  snprintf(test_path, sizeof test_path, "%s", resolved);
  snprintf(test_file_name, sizeof test_file_name, "%s", name);
  // Rounds down: 2,621,440 bytes give 2 blocks. The minimum checked above keeps this at 1 or more.
  selected_file_mb = int64_t(size / megabyte);
  file_selected = 1;
  path_selected = 0;  // one choice at a time: test_path is the file's folder now
  return true;
}
