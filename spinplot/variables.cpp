// The run parameters with their defaults, the disk space and label of the current folder, and
// the warnings about the memory option.
#include "spinplot/variables.h"

#include <cstdio>
#include <cstring>

#include "common/probe.h"
#include "common/shell.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "spinplot/resources.h"

// Holds the process-wide run parameters, which the dialog edits in place, and works out the log
// path, disk space, disk label and memory warnings from them and from the system. The space and
// label queries look at the current folder, while log_path uses start_folder, so the two can
// differ once the current folder changes.
const int block_sizes_kb[block_size_count] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};

RunVariables run_variables;
char start_folder[4096] = "";
double free_disk_mb = 0;
double total_disk_mb = 0;
char disk_label[disk_label_size] = "";
DeviceInfo disk_device;

const char memory_restriction_text[] =
    "PROGRAM RESTRICTION > 4096 MB\nFile size as data size turned off";

void reset_run_variables() {
  RunVariables& v = run_variables;
  v.files = 5;
  v.file_mb = 8;
  v.min_block_index = 0;
  v.max_block_index = block_size_count - 1;
  v.use_file_cache = false;
  v.measure_cpu = true;
  v.memory_option = false;
  snprintf(v.bmp_name, sizeof v.bmp_name, "Spinplot.bmp");
  v.note_1[0] = v.note_2[0] = v.note_3[0] = 0;
}

void log_path(char* path, int size) {
  if (shell_log_path()) {
    snprintf(path, size_t(size), "%s", shell_log_path());
    return;
  }
  // folder_with_separator edits its buffer, so it gets a copy and start_folder stays as it was.
  char folder[sizeof start_folder];
  snprintf(folder, sizeof folder, "%s", start_folder);
  if (folder[0] == 0) {
    snprintf(path, size_t(size), "%s", log_name);
    return;
  }
  folder_with_separator(folder, sizeof folder);
  snprintf(path, size_t(size), "%s%s", folder, log_name);
}

void query_disk_space() {
  DiskSpace space;
  if (!disk_free_space(".", &space)) {
    // With 0 MB free even 1 file of 1 MB is refused in the dialog, since 1 + 10 > 0.
    free_disk_mb = total_disk_mb = 0;
    return;
  }
  free_disk_mb = double(space.free_to_caller) / 1048576.0;
  total_disk_mb = double(space.total) / 1048576.0;
}

void make_disk_label() {
  // The 16 bytes held back leave room for the 14 characters of "Disk/partition" and the
  // terminator.
  char device[disk_label_size - 16];
  if (!disk_device_name(".", device, sizeof device)) snprintf(device, sizeof device, "unknown:");
  snprintf(disk_label, sizeof disk_label, "%sDisk/partition", device);
  device_info_query(".", &disk_device);
}

int ram_mb() { return system_info.ram_mb; }

void set_note(char* note, int size, const char* text) { printable_copy(note, size_t(size), text); }

bool memory_option_too_large() {
  // The limit itself counts as too large: 4096 MB is 2^32 bytes, one more than a 32-bit count can
  // hold.
  return run_variables.memory_option && run_variables.file_mb >= memory_option_limit_mb;
}

void warn_paging() {
  const RunVariables& v = run_variables;
  // Unsigned, as the original compares: with less than 128 MB of RAM it never warns.
  const uint32_t room = uint32_t(ram_mb()) - 128u;
  if (v.file_mb > room && v.memory_option &&
      (v.files > 1 || v.min_block_index != v.max_block_index))
    ui_message_box(nullptr, "WARNING: Paging will Occur\nSelect 1 File and 1 Blocksize?\n",
                   "WARNING", icon_warning, buttons_ok);
}
