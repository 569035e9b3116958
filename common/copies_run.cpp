// The parent of a --cpus run: the memory check, the copies started and watched, a stop passed
// on to them, the terminal line of their states and progress, one summary line per processor
// from the last JSON record each copy appended to a summary file of the parent's, the
// machine-wide speed from the copies' progress reports, and the verdict.
#include "common/copies.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/cache_fit.h"
#include "common/copies_line.h"
#include "common/copies_records.h"
#include "common/copy_progress.h"
#include "common/host_record.h"
#include "common/headline_copies.h"
#include "common/json_record.h"
#include "platform/sysquery.h"
#include "platform/ui_status.h"

namespace {

enum CopyState { copy_waiting, copy_running, copy_ended, copy_not_started };

struct Copy {
  int cpu = 0;
  int pid = -1;
  CopyState state = copy_waiting;
  ProcessEnd end = {false, 0};
  bool ended_after_stop = false;
  std::string why;  // why it did not start; empty when the run was stopped first
  std::string log, summary, messages;  // its log, its summary file, its standard error
  std::string progress_file;
  CopyProgress progress;
};

// The shortest interval a machine-wide speed is shown for: a copy's work at the interval's ends
// is taken between two of its reports, which come about a second apart.
constexpr double least_machine_wide_seconds = 2.0;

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

char state_mark(const Copy& copy, bool stop_sent) {
  switch (copy.state) {
    case copy_waiting: return mark_waiting;
    case copy_running: return copy.progress.errors > 0 ? mark_errors : mark_running;
    case copy_not_started: return copy.why.empty() ? mark_not_started : mark_failed;
    case copy_ended: break;
  }
  if (copy.end.signalled) return stopped_by_us(copy, stop_sent) ? mark_stopped : mark_failed;
  if (copy.end.code == 0) return copy.ended_after_stop ? mark_stopped : mark_done;
  return copy.end.code == exit_test_errors ? mark_errors : mark_failed;
}

// Every copy that started, for the one interval in which all of them ran.
bool copies_speed(const std::vector<Copy>& copies, double* per_second, double* seconds) {
  std::vector<const CopyProgress*> started;
  for (const Copy& c : copies)
    if (c.state == copy_running || c.state == copy_ended) started.push_back(&c.progress);
  return machine_wide_speed(started, least_machine_wide_seconds, per_second, seconds);
}

void show_states(const std::vector<Copy>& copies, double seconds, bool stop_sent) {
  CopiesLine line;
  line.seconds = seconds;
  for (const Copy& c : copies) {
    line.marks += state_mark(c, stop_sent);
    line.running += c.state == copy_running;
    line.passes += c.progress.passes;
    line.errors += c.progress.errors;
    if (line.unit.empty()) line.unit = c.progress.unit;
  }
  double span = 0;
  if (!copies_speed(copies, &line.speed, &span)) line.speed = -1;
  ui_status_line(copies_status_text(line, ui_terminal_columns() - 1).c_str());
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
  printf("CPU %d: %s, %s passes, %s errors, %s %s, log %s\n", copy.cpu, outcome.c_str(),
         record_passes(record).c_str(), errors.c_str(), record_speed(record).c_str(),
         record_unit(record).c_str(), copy.log.c_str());
}

// The copy's part of the verdict: its errors as its last record counts them, else as it last
// reported them (a copy that ended with errors before its record was written).
CopyVerdict verdict_of(const Copy& copy, const nlohmann::json& record, bool stop_sent) {
  CopyVerdict v = {copy.cpu, 0, copy_failed(copy, stop_sent), false};
  if (copy_found_errors(copy, record)) {
    const nlohmann::json* count = field(record, "test_errors");
    v.errors = count && count->is_number_integer() ? count->get<int64_t>() : copy.progress.errors;
    if (v.errors < 1) v.errors = 1;
  }
  const nlohmann::json* outcome = field(record, "outcome");
  v.stopped = (copy.state == copy_not_started && copy.why.empty()) ||
              stopped_by_us(copy, stop_sent) ||
              (outcome && outcome->is_string() && outcome->get<std::string>() == "stopped");
  return v;
}

// The work of all copies over the one interval in which all of them ran, when there is one.
void print_machine_wide(const std::vector<Copy>& copies) {
  double per_second = 0, seconds = 0;
  if (!copies_speed(copies, &per_second, &seconds)) return;
  int reporting = 0;
  for (const Copy& c : copies) reporting += !c.progress.samples.empty();
  std::string unit;
  for (const Copy& c : copies)
    if (unit.empty()) unit = c.progress.unit;
  printf("All %d copies: %.0f %s over the %.1f s in which all of them ran\n",
         reporting, per_second, unit.c_str(), seconds);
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
  const std::string log_arg = std::string("--log=") + (shell_log_path() ? shell_log_path() : "");
  // The classic words as one argument: the copy joins and upper-cases them again, to the same
  // command line. A leading '-' would read as an option.
  const std::string words = std::string(settings.command_line[0] == '-' ? " " : "") +
                            settings.command_line;
  std::vector<const char*> args{copy_arg};
  // With --json=- the parent passes the copies' lines on to its standard output itself.
  if (json_file()[0] && !json_to_stream()) args.push_back(json_arg.c_str());
  args.push_back(sharers_arg);
  if (shell_log_path()) args.push_back(log_arg.c_str());
  args.push_back(words.c_str());
  args.push_back(nullptr);
  // No window: a copy runs headless whatever the display. Its lines carry the parent's run id.
  const std::string id_entry = std::string(run_id_variable) + "=" + run_id();
  const char* const env[] = {"QT_QPA_PLATFORM=offscreen", id_entry.c_str(), nullptr};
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
    c.progress_file = copy_progress_path(c.summary.c_str());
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
  ui_terminal_resized();  // watched from here; a line is drawn again at once at a new width
  for (;;) {
    int running = 0;
    bool changed = false;
    for (Copy& c : copies) {
      if (c.state != copy_running) continue;
      if (process_ended(c.pid, &c.end)) {
        c.state = copy_ended;
        c.ended_after_stop = stop_sent;
        copy_progress_read(c.progress_file, &c.progress);  // its last reports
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
    const bool resized = ui_terminal_resized();
    if (changed || resized || seconds - shown_at >= 0.5 || running == 0) {
      for (Copy& c : copies)
        if (c.state == copy_running) copy_progress_read(c.progress_file, &c.progress);
      show_states(copies, seconds, stop_sent);
      shown_at = seconds;
    }
    if (running == 0) break;
    sys_sleep_ms(50);
  }
  shell_end_run();
  ui_end_status_line();

  bool errors = false, failed = false;
  std::vector<CopyVerdict> verdicts;
  std::vector<CopyHeadline> headlines;
  for (const Copy& c : copies) print_messages(c);
  if (json_to_stream())
    for (const Copy& c : copies) json_pass_on(c.summary.c_str());
  for (const Copy& c : copies) {
    const nlohmann::json record = last_record(c.summary);
    print_summary(c, record, stop_sent);
    errors = errors || copy_found_errors(c, record);
    failed = failed || copy_failed(c, stop_sent);
    verdicts.push_back(verdict_of(c, record, stop_sent));
    headlines.push_back({c.cpu, verdicts.back().failed, verdicts.back().errors, record});
  }
  print_machine_wide(copies);
  printf("%s\n", copies_verdict(verdicts).c_str());
  fflush(stdout);
  private_folder_remove(folder);
  if (!headline_write_copies(headlines)) failed = true;
  return errors ? exit_test_errors : failed ? exit_program_error : 0;
}
