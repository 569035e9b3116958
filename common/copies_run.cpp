// The parent of a --cpus run: the memory check, the copies started and watched, a stop passed
// on to them, the terminal line of their states, and one summary line per processor from the
// last JSON record each copy appended to a summary file of the parent's.
#include "common/copies.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/cache_fit.h"
#include "common/json_record.h"
#include "platform/sysquery.h"
#include "platform/ui_status.h"

namespace {

// Where a copy's JSON record holds the figures of its summary line, one row per program (dotted
// paths into the record; an array counts with each of its numbers). The passes are the sum of
// every number at their paths; the speed is the mean of the numbers at the first of its paths
// that has any. The errors are always the record's "test_errors", none when its "outcome" is
// "complete" or "stopped". A figure the record lacks shows as "-".
struct SummaryFields {
  const char* program;
  const char* passes[2];
  const char* speed[2];
  const char* unit;        // the field naming the speed's unit, or null
  const char* fixed_unit;  // the unit when the record names none
};
const SummaryFields summary_fields[] = {
    {"flopgrind", {"passes"}, {"rate"}, "unit", ""},
    // The read tests' mean, or the write/read test's speed alone in the paging mode.
    {"wordgrind", {"write_read.passes", "read.passes"}, {"read.mbs", "write_read.mbs"}, nullptr,
     "MB/sec"},
};

enum CopyState { copy_waiting, copy_running, copy_ended, copy_not_started };

struct Copy {
  int cpu = 0;
  int pid = -1;
  CopyState state = copy_waiting;
  ProcessEnd end = {false, 0};
  std::string why;  // why it did not start; empty when the run was stopped first
  std::string log, summary, messages;  // its log, its summary file, its standard error
};

const SummaryFields* fields_of_program() {
  for (const SummaryFields& f : summary_fields)
    if (strcmp(f.program, shell_program()) == 0) return &f;
  return &summary_fields[0];
}

// The last whole record of a summary file; null when there is none.
nlohmann::json last_record(const std::string& path) {
  std::ifstream in(path);
  nlohmann::json last;
  for (std::string line; std::getline(in, line);) {
    nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_object()) last = record;
  }
  return last;
}

const nlohmann::json* field(const nlohmann::json& record, const char* path) {
  const nlohmann::json* at = &record;
  std::string rest = path;
  for (;;) {
    const size_t dot = rest.find('.');
    const std::string key = rest.substr(0, dot);
    if (!at->is_object() || !at->contains(key)) return nullptr;
    at = &(*at)[key];
    if (dot == std::string::npos) return at;
    rest = rest.substr(dot + 1);
  }
}

std::string figure(const nlohmann::json& record, const char* path) {
  const nlohmann::json* value = path ? field(record, path) : nullptr;
  if (!value) return "-";
  if (value->is_number_integer() || value->is_number_unsigned()) return value->dump();
  if (value->is_string()) return value->get<std::string>();
  return "-";
}

// The numbers at a path: the value itself, or an array's elements (nulls left out).
void numbers_at(const nlohmann::json& record, const char* path, std::vector<double>* numbers) {
  const nlohmann::json* value = path ? field(record, path) : nullptr;
  if (!value) return;
  if (value->is_number()) numbers->push_back(value->get<double>());
  if (value->is_array())
    for (const nlohmann::json& element : *value)
      if (element.is_number()) numbers->push_back(element.get<double>());
}

std::string number_text(double value) {
  char text[32];
  snprintf(text, sizeof text, "%.0f", value);
  return text;
}

std::string passes_figure(const nlohmann::json& record, const SummaryFields& f) {
  std::vector<double> numbers;
  for (const char* path : f.passes) numbers_at(record, path, &numbers);
  double sum = 0;
  for (double n : numbers) sum += n;
  return numbers.empty() ? "-" : number_text(sum);
}

std::string speed_figure(const nlohmann::json& record, const SummaryFields& f) {
  for (const char* path : f.speed) {
    std::vector<double> numbers;
    numbers_at(record, path, &numbers);
    if (numbers.empty()) continue;
    double sum = 0;
    for (double n : numbers) sum += n;
    return number_text(sum / double(numbers.size()));
  }
  return "-";
}

bool stopped_by_us(const Copy& copy, bool stop_sent) {
  return copy.end.signalled && copy.end.code == SIGTERM && stop_sent;
}

bool copy_found_errors(const Copy& copy, const nlohmann::json& record) {
  if (copy.state != copy_ended) return false;
  if (!copy.end.signalled && copy.end.code == exit_test_errors) return true;
  const nlohmann::json* outcome = field(record, "outcome");
  return outcome && outcome->is_string() && outcome->get<std::string>() == "test_errors";
}

bool copy_failed(const Copy& copy, bool stop_sent) {
  if (copy.state == copy_not_started) return !copy.why.empty();
  if (copy.end.signalled) return !stopped_by_us(copy, stop_sent);
  return copy.end.code != 0 && copy.end.code != exit_test_errors;
}

const char* state_word(const Copy& copy, bool stop_sent) {
  switch (copy.state) {
    case copy_waiting: return "waiting";
    case copy_running: return "running";
    case copy_not_started: return copy.why.empty() ? "not started" : "failed";
    case copy_ended: break;
  }
  if (copy.end.signalled) return stopped_by_us(copy, stop_sent) ? "stopped" : "DIED";
  if (copy.end.code == 0) return "done";
  return copy.end.code == exit_test_errors ? "ERRORS" : "failed";
}

void show_states(const std::vector<Copy>& copies, double seconds, bool stop_sent) {
  int running = 0;
  for (const Copy& c : copies) running += c.state == copy_running;
  char head[96];
  snprintf(head, sizeof head, "%.0f s, %d of %d copies running:", seconds, running,
           int(copies.size()));
  std::string line = head;
  for (const Copy& c : copies)
    line += " " + std::to_string(c.cpu) + " " + state_word(c, stop_sent) + ",";
  line.pop_back();
  ui_status_line(line.c_str());
}

// The copy's line of the summary.
void print_summary(const Copy& copy, const nlohmann::json& record, bool stop_sent) {
  if (copy.state == copy_not_started) {
    if (copy.why.empty())
      printf("CPU %d: not started, the run was stopped first\n", copy.cpu);
    else
      printf("CPU %d: did not start: %s\n", copy.cpu, copy.why.c_str());
    return;
  }
  if (copy.end.signalled && !stopped_by_us(copy, stop_sent)) {
    char name[32];
    process_signal_name(copy.end.code, name, sizeof name);
    printf("CPU %d: DIED (%s), log %s\n", copy.cpu, name, copy.log.c_str());
    return;
  }
  // An exit status that is neither a clean end nor logged errors is said whatever the record
  // says: a log write that failed after the results.
  const bool bad_status = !copy.end.signalled && copy.end.code != 0 &&
                          copy.end.code != exit_test_errors;
  const std::string status_text = "exit status " + std::to_string(copy.end.code);
  std::string outcome = figure(record, "outcome");
  if (record.is_null()) {
    if (stopped_by_us(copy, stop_sent))
      outcome = "stopped";
    else if (bad_status)
      outcome = "failed, " + status_text;
    else
      outcome = copy.end.code == exit_test_errors ? "ERRORS" : "ended without a results record";
    printf("CPU %d: %s, log %s\n", copy.cpu, outcome.c_str(), copy.log.c_str());
    return;
  }
  if (outcome == "test_errors") outcome = "ERRORS";
  if (outcome == "error") outcome = "error: " + figure(record, "error");
  if (bad_status) outcome += " (" + status_text + ")";
  const std::string errors = field(record, "test_errors") ? figure(record, "test_errors") : "0";
  const SummaryFields& f = *fields_of_program();
  std::string unit = figure(record, f.unit);
  if (unit == "-") unit = f.fixed_unit;
  printf("CPU %d: %s, %s passes, %s errors, %s %s, log %s\n", copy.cpu, outcome.c_str(),
         passes_figure(record, f).c_str(), errors.c_str(), speed_figure(record, f).c_str(),
         unit.c_str(), copy.log.c_str());
}

// What a copy said on its standard error, each line under its processor.
void print_messages(const Copy& copy) {
  std::ifstream in(copy.messages);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) fprintf(stderr, "CPU %d: %s\n", copy.cpu, line.c_str());
}

bool start_copy(Copy& copy, const CopySettings& settings, const CpuList& cpus, int index) {
  char copy_arg[option_value_size + 64], sharers_arg[64];
  copy_option_value(copy.cpu, copy.summary.c_str(), copy_arg, sizeof copy_arg);
  // Each copy judges its area against its cache with the areas of the copies beside it; when
  // the parent could not warn, the first copy of each cache does.
  int sharers = 1;
  bool first = true;
  copy_cache_role(cpus.cpus, cpus.count, index, &sharers, &first);
  cache_sharers_option_value(sharers, first && settings.memory_area_bytes == 0, sharers_arg,
                             sizeof sharers_arg);
  const std::string json_arg = std::string("--json=") + json_file();
  // The classic words as one argument: the copy joins and upper-cases them again, to the same
  // command line. A leading '-' would read as an option.
  const std::string words = std::string(settings.command_line[0] == '-' ? " " : "") +
                            settings.command_line;
  std::vector<const char*> args{copy_arg};
  if (json_file()[0]) args.push_back(json_arg.c_str());
  args.push_back(sharers_arg);
  args.push_back(words.c_str());
  args.push_back(nullptr);
  // No window: a copy runs headless whatever the display.
  const char* const env[] = {"QT_QPA_PLATFORM=offscreen", nullptr};
  const ProcessLaunch launch = {args.data(), env, copy.cpu, nullptr, copy.messages.c_str()};
  char why[512];
  copy.pid = process_start(launch, why, sizeof why);
  if (copy.pid < 0) {
    copy.state = copy_not_started;
    copy.why = why;
    return false;
  }
  copy.state = copy_running;
  return true;
}

double seconds_since(int64_t start) {
  return double(sys_perf_counter() - start) / double(sys_perf_frequency());
}

}  // namespace

int copies_run(const CpuList& cpus, const CopySettings& settings) {
  const uint64_t total = settings.area_bytes * uint64_t(cpus.count);
  const uint64_t backable = sys_backable_bytes();
  if (total > backable) {
    char text[256];
    snprintf(text, sizeof text, settings.cannot_allocate, (unsigned long long)(total / 1024));
    report_error(text, "ERROR WILL EXIT");
    fprintf(stderr, "--cpus: %d copies of %llu KB need %llu KB, the system can back %llu KB\n",
            cpus.count, (unsigned long long)(settings.area_bytes / 1024),
            (unsigned long long)(total / 1024), (unsigned long long)(backable / 1024));
    return exit_program_error;
  }
  std::vector<Copy> copies(size_t(cpus.count));
  char folder[1024];
  if (!private_folder_make(folder, sizeof folder)) {
    report_error("Cannot make a folder for the copies' summaries", "ERROR");
    return exit_program_error;
  }
  for (int i = 0; i < cpus.count; ++i) {
    Copy& c = copies[size_t(i)];
    c.cpu = cpus.cpus[i];
    char name[option_value_size];
    if (!copy_log_name(settings.log_name, c.cpu, name, settings.log_name_size)) {
      fprintf(stderr, "--cpus: the log name %s is too long for the copies' names\n",
              settings.log_name);
      private_folder_remove(folder);
      return exit_program_error;
    }
    c.log = name;
    const std::string base = std::string(folder) + "/cpu" + std::to_string(c.cpu);
    c.summary = base + ".jsonl";
    c.messages = base + ".err";
  }

  if (settings.memory_area_bytes > 0)
    warn_copies_if_cache_only(settings.memory_area_bytes, cpus.cpus, cpus.count);

  // From here Ctrl-C, SIGTERM and Esc ask for a stop, which goes on to every copy.
  shell_begin_run();
  const int64_t start = sys_perf_counter();
  bool stop_sent = false;
  for (size_t i = 0; i < copies.size(); ++i) {
    if (stop_requested()) break;
    start_copy(copies[i], settings, cpus, int(i));
  }
  for (Copy& c : copies)
    if (c.state == copy_waiting) c.state = copy_not_started;
  double shown_at = -1;
  for (;;) {
    int running = 0;
    bool changed = false;
    for (Copy& c : copies) {
      if (c.state != copy_running) continue;
      if (process_ended(c.pid, &c.end)) {
        c.state = copy_ended;
        changed = true;
      } else {
        ++running;
      }
    }
    if (!stop_sent && stop_requested()) {
      for (Copy& c : copies)
        if (c.state == copy_running) process_ask_to_stop(c.pid);
      stop_sent = true;
    }
    const double seconds = seconds_since(start);
    if (changed || seconds - shown_at >= 0.5 || running == 0) {
      show_states(copies, seconds, stop_sent);
      shown_at = seconds;
    }
    if (running == 0) break;
    sys_sleep_ms(50);
  }
  shell_end_run();
  ui_end_status_line();

  bool errors = false, failed = false;
  for (const Copy& c : copies) print_messages(c);
  for (const Copy& c : copies) {
    const nlohmann::json record = last_record(c.summary);
    print_summary(c, record, stop_sent);
    errors = errors || copy_found_errors(c, record);
    failed = failed || copy_failed(c, stop_sent);
  }
  fflush(stdout);
  private_folder_remove(folder);
  return errors ? exit_test_errors : failed ? exit_program_error : 0;
}
