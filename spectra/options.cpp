// Reading the options: every value is checked before anything runs, and a bad one is named
// with the reason; sizes are in K points on the ladder 1, 2, 4 ... 1024. --log is the shell's.
#include "spectra/options.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/shell.h"
#include "spectra/resources.h"
#include "spectra/state.h"

// Turns the option table into one checked request, batch, and later lays its run values over the
// program's settings. read_options comes first: it resets the record, refuses wrong combinations
// before it looks at values, and returns false at the first fault. apply_run_options then writes
// only what was given. It belongs after the start-up sizing, which sets first_size and last_size
// itself and would overwrite them.
BatchRequest batch;

ShellOption spectra_options[] = {
    {"run", false, false, ""},     {"passes", true, false, ""}, {"from", true, false, ""},
    {"to", true, false, ""},       {"seconds", true, false, ""}, {"graph", true, false, ""},
    {"compare", true, false, ""},  {"entry", true, false, ""},   {"save", true, false, ""},
};
const int spectra_option_count = sizeof spectra_options / sizeof spectra_options[0];

namespace {

// Each value is the row of its option in spectra_options, so both lists must keep the same order;
// a row inserted in one alone would make the later names read their neighbours.
enum OptionIndex {
  option_run, option_passes, option_from, option_to, option_seconds, option_graph,
  option_compare, option_entry, option_save,
};

const ShellOption& option(int index) { return spectra_options[index]; }

bool usage_error(const char* why) {
  fprintf(stderr, "%s\n%s", why, usage_text());
  exit_status = exit_usage;
  return false;
}

// The first character must be a digit because strtol would also take leading blanks and a sign;
// this refuses "", " 5" and "-5". The end test refuses "12x".
bool whole_number(const char* text, long* value) {
  char* end = nullptr;
  if (text[0] < '0' || text[0] > '9') return false;
  *value = strtol(text, &end, 10);
  return *end == 0 && *value <= INT_MAX;
}

bool size_option(int index, int* size_index) {
  long k = 0;
  *size_index = whole_number(option(index).value, &k) ? size_index_of_k(int(k)) : -1;
  if (*size_index >= 0) return true;
  option_refused(option(index).name, option(index).value, "a size in K points: 1, 2, 4 ... 1024");
  return false;
}

// "N" for a graph; "N" or "N,M" for a comparison, whose entry B is 1 unless M is given.
bool entry_numbers(bool two) {
  const char* text = option(option_entry).value;
  char first[32] = "";
  const char* comma = two ? strchr(text, ',') : nullptr;
  // For "3,5" in a comparison the precision is 1, so first holds "3" and b is read after the
  // comma. For a graph comma stays null, the text is copied with its comma, and whole_number
  // refuses it.
  snprintf(first, sizeof first, "%.*s", int(comma ? comma - text : 31), text);
  long a = 0, b = 1;
  if (!whole_number(first, &a) || a < 1 || (comma && (!whole_number(comma + 1, &b) || b < 1))) {
    option_refused("entry", text, two ? "N or N,M: entry numbers from 1" : "an entry number from 1");
    return false;
  }
  batch.entry_a = int(a);
  batch.entry_b = int(b);
  return true;
}

bool file_option(int index, char* out) {
  const char* value = option(index).value;
  if (!value[0]) {
    option_refused(option(index).name, value, "a file name is needed");
    return false;
  }
  snprintf(out, option_path_size, "%s", value);
  return true;
}

// The first comma splits the value, so only the second name can contain one: "a,b,c" gives "a" and
// "b,c". An empty name on either side is refused.
bool compare_names() {
  const char* value = option(option_compare).value;
  const char* comma = strchr(value, ',');
  if (!comma || comma == value || !comma[1]) {
    option_refused("compare", value, "two log files: A,B");
    return false;
  }
  snprintf(batch.compare_a, sizeof batch.compare_a, "%.*s", int(comma - value), value);
  snprintf(batch.compare_b, sizeof batch.compare_b, "%s", comma + 1);
  return true;
}

}  // namespace

bool read_options(const char* command_words) {
  batch = BatchRequest{};
  // Index 0 is a real size, so "not given" needs -1 here; passes and seconds can use 0 because
  // their smallest accepted value is 1.
  batch.from_index = batch.to_index = -1;
  batch.entry_a = batch.entry_b = 1;
  if (command_words[0]) return usage_error("The FFT programs take only the options below.");
  const bool run = option(option_run).given, graph = option(option_graph).given,
             compare = option(option_compare).given;
  if (int(run) + int(graph) + int(compare) > 1)
    return usage_error("Give only one of --run, --graph and --compare.");
  if ((option(option_entry).given || option(option_save).given) && !graph && !compare)
    return usage_error("--entry and --save go with --graph or --compare.");
  if (graph && !option(option_save).given) return usage_error("--graph needs --save=FILE.bmp.");

  if (option(option_passes).given && !option_int(option(option_passes), 1, max_passes, &batch.passes))
    return false;
  if (option(option_seconds).given &&
      !option_int(option(option_seconds), 1, INT_MAX, &batch.seconds))
    return false;
  if (option(option_from).given && !size_option(option_from, &batch.from_index)) return false;
  if (option(option_to).given && !size_option(option_to, &batch.to_index)) return false;
  // Compared only when both ends are given; a lone --from is settled against last_size in
  // apply_run_options.
  if (batch.from_index >= 0 && batch.to_index >= 0 && batch.from_index > batch.to_index) {
    option_refused("from", option(option_from).value, "above --to");
    return false;
  }
  if (graph && !file_option(option_graph, batch.graph)) return false;
  if (compare && !compare_names()) return false;
  if (option(option_entry).given && !entry_numbers(compare)) return false;
  if (option(option_save).given && !file_option(option_save, batch.save)) return false;

  batch.kind = run ? batch_run : graph ? batch_graph : compare ? batch_compare : batch_none;
  // Set only after every check has passed, so a refused command line does not switch it on here.
  if (batch.kind != batch_none) auto_mode = 1;
  return true;
}

void apply_run_options() {
  if (batch.passes) passes_per_size = batch.passes;
  if (batch.seconds) max_seconds = batch.seconds;
  if (batch.from_index >= 0) first_size = batch.from_index;
  if (batch.to_index >= 0) last_size = batch.to_index;
  // --from alone may lie above last_size: index 9 against a last_size of 7 raises last_size to 9,
  // a range of one size instead of an empty one.
  if (first_size > last_size) last_size = first_size;
  shell_take_log_option(log_file_name, sizeof log_file_name, nullptr, nullptr);
}
