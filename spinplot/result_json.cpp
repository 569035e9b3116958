// JSON lines of the disk benchmark's log entries; see result_json.h.
#include "spinplot/result_json.h"

#include "common/device_record.h"
#include "common/json_record.h"
#include "spinplot/engine.h"
#include "spinplot/variables.h"

// Turns the state of a run into one JSON record, either a result with its tables or an error. Both
// functions begin a record, add the shared parameters, set the outcome and write it, reading the
// engine's globals as they stand at the call. The log writer calls them only after the text entry
// has been appended, so a failed append yields no record from here.
JsonRecord* calibration_json = nullptr;

namespace {

void put_parameters(JsonRecord* record) {
  const RunVariables& v = run_variables;
  json_integer(record, "parameters.files", v.files);
  json_integer(record, "parameters.file_mb", v.file_mb);
  // The variables hold indices into block_sizes_kb, not sizes, so both must lie inside that table.
  json_integer(record, "parameters.min_block_kb", block_sizes_kb[v.min_block_index]);
  json_integer(record, "parameters.max_block_kb", block_sizes_kb[v.max_block_index]);
  json_flag(record, "parameters.use_file_cache", v.use_file_cache);
  json_flag(record, "parameters.measure_cpu", v.measure_cpu);
  json_flag(record, "parameters.memory_option", v.memory_option);
  json_text(record, "parameters.notes.1", v.note_1);
  json_text(record, "parameters.notes.2", v.note_2);
  json_text(record, "parameters.notes.3", v.note_3);
}

}  // namespace

void json_result_entry() {
  JsonRecord* record = json_begin("result");
  // Without a record there is nothing to fill, and the entry is skipped silently.
  if (!record) return;
  const RunVariables& v = run_variables;
  put_parameters(record);
  json_text(record, "disk.label", disk_label);
  json_number(record, "disk.size_mb", total_disk_mb);
  json_number(record, "disk.free_mb", free_disk_mb);
  json_device(record, disk_device);
  // Rows by block size, one column per file; the arrays of the DMA and random tests by block
  // size, null where the size was not tested.
  for (int k = v.min_block_index; k <= v.max_block_index; ++k) {
    // Every pass pushes to all five arrays, so one position means the same block size in each.
    // Indices 2 to 4, for example, give three entries.
    json_push_integer(record, "blocks.kb", block_sizes_kb[k]);
    json_push_row(record, "blocks.write_mb_per_s", results.write_mbs[k], v.files);
    json_push_row(record, "blocks.read_mb_per_s", results.read_mbs[k], v.files);
    json_push_row(record, "blocks.write_cpu_percent", results.write_cpu[k], v.files);
    json_push_row(record, "blocks.read_cpu_percent", results.read_cpu[k], v.files);
  }
  // Built anew on each call, since the flags are copied in and may differ between runs; the
  // figures are only pointed to.
  const struct {
    bool present;
    const char* kb;
    const char* figure;
    const char* cpu;
    const double* values;
    const double* cpu_values;
  } arrays[] = {
      {results.has_dma_results, "dma.kb", "dma.mb_per_s", "dma.cpu_percent", results.dma_mbs, results.dma_cpu},
      {results.has_random_results, "random.kb", "random.ms", "random.cpu_percent", results.random_ms,
       results.random_cpu},
  };
  for (const auto& a : arrays) {
    if (!a.present) continue;
    for (int k = 0; k < block_size_count; ++k) {
      json_push_integer(record, a.kb, block_sizes_kb[k]);
      // Zero marks a size that was not tested. The figure alone decides for both: 0.25 with a CPU
      // value of 0 keeps that 0 as a measurement, while a figure of 0 makes both null. The size is
      // pushed either way, keeping the arrays equally long.
      if (a.values[k] != 0) {
        json_push_number(record, a.figure, a.values[k]);
        json_push_number(record, a.cpu, a.cpu_values[k]);
      } else {
        json_push_null(record, a.figure);
        json_push_null(record, a.cpu);
      }
    }
  }
  json_outcome(record, "complete");
  json_write(&record);
}

// Carries the parameters but no tables. The error text is passed on for a stop as well; only the
// flag and the outcome word tell the two apart.
void json_error_entry(const char* error, bool stopped) {
  JsonRecord* record = json_begin("error");
  if (!record) return;
  put_parameters(record);
  json_flag(record, "stopped", stopped);
  json_outcome(record, stopped ? "stopped" : "error", error);
  json_write(&record);
}
