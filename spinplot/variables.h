// The run parameters, their defaults and ranges, the disk space and label of the current
// folder, the Variables dialog "DIALOG_21" and the paging warning shown after it.
#pragma once

#include <cstdint>

#include "platform/device_info.h"

struct Dialog;
struct DialogEvent;

constexpr int block_size_count = 11;
extern const int block_sizes_kb[block_size_count];  // 1, 2, 4 ... 1024
constexpr int max_files = 16;
constexpr int max_file_mb = 10240;
constexpr int note_1_size = 112, note_2_size = 112, note_3_size = 100;
constexpr int bmp_name_size = 256;
// The data buffer's size is a 32-bit byte count: from this file size on, the memory option
// cannot give a buffer as large as the file.
constexpr uint32_t memory_option_limit_mb = 4096;

struct RunVariables {
  int files;             // 1 .. max_files
  uint32_t file_mb;      // 1 .. max_file_mb
  int min_block_index;   // 0 .. 10
  int max_block_index;   // min_block_index .. 10
  bool use_file_cache;   // "Use Windows Memory File Cache": transfers through the page cache
  bool measure_cpu;      // "Measure CPU Utilisation"
  bool memory_option;    // "Memory data size as file size"
  char bmp_name[bmp_name_size];
  char note_1[note_1_size];
  char note_2[note_2_size];
  char note_3[note_3_size];
};
extern RunVariables run_variables;
void reset_run_variables();  // the compiled defaults

// The folder the program started in: the log lives there.
extern char start_folder[4096];
// The log's path in the start folder, or the --log path.
void log_path(char* path, int size);

// Space on the file system of the current folder, in MB of 1,048,576 bytes: free to this
// user, and total.
extern double free_disk_mb;
extern double total_disk_mb;
void query_disk_space();

// The device of the current folder's file system and "Disk/partition", one word; and the
// mount, block device and disk under the folder, for the result's JSON line and the summary.
constexpr int disk_label_size = 300;
extern char disk_label[disk_label_size];
extern DeviceInfo disk_device;
void make_disk_label();

// Total physical memory in MB, from the system probe.
int ram_mb();

// Copies a note cut to its buffer, control bytes shown as '?', so a note always fits its
// line of the log and of the graph.
void set_note(char* note, int size, const char* text);

// The memory option asks for a buffer of file MB; from memory_option_limit_mb on that cannot be
// formed, and the option is turned off (with its restriction text) before a run.
extern const char memory_restriction_text[];
bool memory_option_too_large();

int variables_dialog_proc(Dialog* dialog, const DialogEvent& event);
// After every close of the dialog: the memory option with more than one file or block size
// pages when the file does not fit in the RAM.
void warn_paging();
