// --metrics=FILE: the headline in the Prometheus text exposition format, for node_exporter's
// textfile collector, which reads a folder's *.prom files at every scrape. The file is written
// whole under a temporary name beside it, synced and renamed over it, so a scrape sees the old
// file or the new one, never half of one.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/headline_state.h"
#include "common/shell.h"
#include "common/summary.h"
#include "platform/files.h"
#include "platform/sysquery.h"

namespace {

char metrics_path[log_path_size] = "";

// How a figure's unit suffix reads in Prometheus's base units, and the factor to them.
struct UnitName {
  const char* suffix;
  const char* prometheus;
  double factor;  // 0: the program's megabyte
};
const UnitName unit_names[] = {
    {"_mb_per_s", "_bytes_per_second", 0},
    {"_ms", "_seconds", 1e-3},
    {"_seconds", "_seconds", 1},
    {"_bytes", "_bytes", 1},
    {"_kb", "_bytes", 1024},
    {"_mb", "_bytes", 0},
    {"_mflops", "_flops", 1e6},
    {"_mips", "_instructions_per_second", 1e6},
    {"_percent", "_ratio", 0.01},
    {"_mhz", "_hertz", 1e6},
    {"_c", "_celsius", 1},
};

bool ends_with(const std::string& text, const char* end) {
  const size_t n = strlen(end);
  return text.size() > n && text.compare(text.size() - n, n, end) == 0;
}

// Letters, digits and '_' only, as a metric name allows.
std::string name_part(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
  return out;
}

std::string label_value(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// The shortest text that reads back as the same double.
std::string number_text(double value) {
  char text[40];
  snprintf(text, sizeof text, "%.15g", value);
  if (strtod(text, nullptr) != value) snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string program_metric(const MetricsText* text, const char* what) {
  return "hwbench_" + name_part(text->program) + "_" + what;
}

// The path as given, made absolute: a file dialog may move the current folder.
bool absolute_path(const char* value, char* path, int size) {
  char folder[log_path_size];
  int written = -1;
  if (value[0] == '/') {
    written = snprintf(path, size_t(size), "%s", value);
  } else if (current_folder(folder, sizeof folder) > 0) {
    folder_with_separator(folder, sizeof folder);
    written = snprintf(path, size_t(size), "%s%s", folder, value);
  }
  return written > 0 && written < size;
}

// The file a save of `path` writes (where a symbolic link points), when one can be made there.
// False with the reason in `why`.
bool metrics_target(const char* path, char* target, int size, char* why, int why_size) {
  char folder[log_path_size];
  if (!file_save_target(path, target, size)) {
    snprintf(why, size_t(why_size), "too long, or links that loop");
    return false;
  }
  const char* slash = strrchr(target, '/');
  snprintf(folder, sizeof folder, "%.*s", slash == target ? 1 : int(slash - target), target);
  char shown[log_path_size];
  if (!folder_exists(folder)) {
    printable_copy(shown, sizeof shown, folder);
    snprintf(why, size_t(why_size), "the folder %s does not exist", shown);
    return false;
  }
  if (folder_exists(target)) {
    snprintf(why, size_t(why_size), "a folder, not a file");
    return false;
  }
  // A FIFO or a device cannot be renamed over: that would replace the node, not write to it.
  if (file_is_special(target)) {
    snprintf(why, size_t(why_size), "not a regular file: the metrics file is renamed into place");
    return false;
  }
  return true;
}

bool temporary_name(const char* target, char* out, int size) {
  const int n = snprintf(out, size_t(size), "%s.%d.tmp", target, int(sys_process_id()));
  return n > 0 && n < size;
}

// Writes, syncs and renames; the temporary file is gone on every path.
bool write_replacing(const char* target, const std::string& text, int* error) {
  char temporary[log_path_size + 32];
  if (!temporary_name(target, temporary, sizeof temporary)) {
    *error = ENAMETOOLONG;
    return false;
  }
  FileHandle file;
  if (!file_create(&file, temporary, 0)) {
    *error = file.error;
    return false;
  }
  uint32_t done = 0;
  bool ok = file_write(&file, text.data(), uint32_t(text.size()), &done) && done == text.size();
  if (ok && !file_flush(&file)) ok = false;
  if (!ok) *error = file.error ? file.error : ENOSPC;
  if (!file_close(&file) && ok) {
    ok = false;
    *error = file.error;
  }
  if (ok && !file_rename(temporary, target)) {
    ok = false;
    *error = errno ? errno : EIO;
  }
  if (!ok) file_delete(temporary);
  return ok;
}

}  // namespace

bool headline_set_metrics_file(const char* value) {
  char path[log_path_size], target[log_path_size], why[log_path_size + 64];
  const size_t length = strlen(value);
  if (length == 0 || value[length - 1] == '/') {
    option_refused("metrics", value, "a file name is needed");
    return false;
  }
  if (!absolute_path(value, path, sizeof path)) {
    option_refused("metrics", value, "too long with its folder");
    return false;
  }
  if (!metrics_target(path, target, sizeof target, why, sizeof why)) {
    option_refused("metrics", value, why);
    return false;
  }
  // Refused now if nothing can be made there (a read-only folder), not after the run.
  char temporary[log_path_size + 32];
  if (!temporary_name(target, temporary, sizeof temporary)) {
    option_refused("metrics", value, strerror(ENAMETOOLONG));
    return false;
  }
  FileHandle probe;
  if (!file_create(&probe, temporary, 0)) {
    option_refused("metrics", value, strerror(probe.error));
    return false;
  }
  file_close(&probe);
  file_delete(temporary);
  // Kept as given: a link stays a link, followed again at the write.
  snprintf(metrics_path, sizeof metrics_path, "%s", path);
  return true;
}

const char* headline_metrics_file() { return metrics_path; }

void metrics_add(MetricsText* text, const std::string& name, const std::string& help, int cpu,
                 double value) {
  for (MetricsFamily& family : text->families) {
    if (family.name != name) continue;
    family.samples.push_back({cpu, value});
    return;
  }
  text->families.push_back({name, help, {{cpu, value}}});
}

void metrics_begin(MetricsText* text, bool stopped) {
  text->program = shell_program();
  text->run_id = headline_run_id();
  text->families.clear();
  metrics_add(text, "hwbench_run_info", "The run that wrote these metrics, by its run_id.", -1, 1);
  metrics_add(text, "hwbench_run_timestamp_seconds",
              "When the run ended, in seconds since 1970.", -1, double(time(nullptr)));
  metrics_add(text, "hwbench_run_stopped",
              "1 when the run was stopped (Esc, Ctrl-C, a signal) before its end, else 0.", -1,
              stopped ? 1 : 0);
}

void metrics_add_verdict(MetricsText* text, int cpu, int64_t errors, bool passed) {
  metrics_add(text, program_metric(text, "errors"),
              "Errors the reliability test found: its distinct wrong words or values.", cpu,
              double(errors));
  metrics_add(text, program_metric(text, "passed"),
              "1 when the reliability test passed (no errors, no error end), else 0.", cpu,
              passed ? 1 : 0);
}

void metrics_add_figure(MetricsText* text, const char* figure, double value, int cpu) {
  if (!std::isfinite(value)) return;
  std::string name = figure;
  std::string unit;
  for (const UnitName& u : unit_names) {
    if (!ends_with(name, u.suffix)) continue;
    name.resize(name.size() - strlen(u.suffix));
    unit = u.prometheus;
    value *= u.factor > 0 ? u.factor : headline_source.megabyte;
    break;
  }
  std::string unit_words = unit.empty() ? "" : unit.substr(1);
  for (char& c : unit_words)
    if (c == '_') c = ' ';
  const std::string help = std::string("The summary's ") + figure +
                           (unit.empty() ? "." : ", in " + unit_words + ".");
  metrics_add(text, program_metric(text, name_part(name + unit).c_str()), help, cpu, value);
}

std::string metrics_render(const MetricsText& text) {
  std::string out;
  const std::string program = "program=\"" + label_value(text.program) + "\"";
  for (const MetricsFamily& family : text.families) {
    out += "# HELP " + family.name + " " + family.help + "\n";
    out += "# TYPE " + family.name + " gauge\n";
    for (const MetricsSample& s : family.samples) {
      std::string labels = program;
      if (family.name == "hwbench_run_info") labels += ",run_id=\"" + label_value(text.run_id) + "\"";
      if (s.cpu >= 0) labels += ",cpu=\"" + std::to_string(s.cpu) + "\"";
      out += family.name + "{" + labels + "} " + number_text(s.value) + "\n";
    }
  }
  return out;
}

bool metrics_write(const std::string& text) {
  if (!metrics_path[0]) return true;
  char target[log_path_size], why[log_path_size + 64];
  int error = 0;
  if (!metrics_target(metrics_path, target, sizeof target, why, sizeof why)) {
    // Said below: the folder went away, or a FIFO took the file's place.
  } else if (write_replacing(target, text, &error)) {
    return true;
  } else {
    snprintf(why, sizeof why, "%s", strerror(error));
  }
  char shown[log_path_size], said[2 * log_path_size + 128];
  printable_copy(shown, sizeof shown, metrics_path);
  snprintf(said, sizeof said, "Cannot write metrics file %s: %s", shown, why);
  report_error(said, "ERROR");
  if (exit_status != exit_test_errors) exit_status = exit_program_error;
  return false;
}

bool headline_write_metrics() {
  if (!metrics_path[0]) return true;
  MetricsText text;
  metrics_begin(&text, shell_run_stopped());
  if (headline_source.burn_in) {
    const int64_t errors = summary_test_errors();
    metrics_add_verdict(&text, -1, errors, errors == 0 && exit_status == 0);
  }
  for (int i = 0; i < headline_figure_count; ++i)
    metrics_add_figure(&text, headline_figures[i].name, headline_figures[i].value, -1);
  return metrics_write(metrics_render(text));
}

void headline_test_forget_metrics_file() { metrics_path[0] = 0; }
