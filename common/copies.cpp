// The --cpus value, the copies' log names, and the hand-over at start-up: to the parent's run
// of the copies (common/copies_run.cpp), or into this run as one copy.
#include "common/copies.h"

// Turns the --cpus value into a list of processors and decides at start-up which role this run
// plays. copies_take_over looks at the private copy option first: with it, the run takes on the
// copy's log name, record, sampling and cache settings and goes on. Otherwise a --cpus value goes
// through parse_cpus, and copies_run does the rest. The option values written by copy_option_value
// and cache_sharers_option_value are the ones read_copy_option and read_sharers_option take apart,
// so each pair must change together.
const char cpus_usage[] =
    "  --cpus=all|N|LIST  run one copy of the Auto test per processor (all, the first N, or a\n"
    "                 list such as 0,2-5), each pinned to its processor with its own log\n"
    "                 (\"-cpu3\" before the extension); one summary line per processor; exit\n"
    "                 3 when a copy found errors, 1 when one failed or died\n";

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/burn_samples.h"
#include "common/cache_fit.h"
#include "common/copy_progress.h"
#include "common/json_record.h"
#include "platform/crt.h"

// The references below pick their entries by position, so a reordering here has to be followed
// there.
ShellOption copies_options[copies_option_count] = {
    {"cpus", true, false, ""},
    {"cpus-copy", true, false, ""},  // private: "CPU,SUMMARY_FILE", given by the parent
    // private: "COPIES,SPEAKS", the copies sharing the copy's last-level cache, and whether it
    // warns when their areas fit in it
    {"cache-sharers", true, false, ""},
};

namespace {

ShellOption& cpus_option = copies_options[0];
ShellOption& copy_option = copies_options[1];
ShellOption& sharers_option = copies_options[2];

// A copy reads the same words as its parent, which has said what they mean.
[[maybe_unused]] const bool copies_quiet = (shell_quiet_warnings_with(&copy_option), true);

// A whole decimal number of at most seven digits, nothing around it.
bool whole_number(const char* text, size_t length, int* value) {
  // Seven digits keep n at 9999999 or less, well inside a 32-bit int. The zero check also refuses
  // the missing halves of "-5" and "5-".
  if (length == 0 || length > 7) return false;
  int n = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  *value = n;
  return true;
}

bool is_allowed(int cpu, const int* allowed, int allowed_count) {
  for (int i = 0; i < allowed_count; ++i)
    if (allowed[i] == cpu) return true;
  return false;
}

bool listed(const CpuList* list, int cpu) {
  for (int i = 0; i < list->count; ++i)
    if (list->cpus[i] == cpu) return true;
  return false;
}

// One item of a list: "5" or "2-5".
bool add_item(const char* item, size_t length, const int* allowed, int allowed_count,
              CpuList* list, char* why, int why_size) {
  // For "2-5" the dash is at offset 1, which leaves 3 - 1 - 1 = 1 character for the end. A second
  // dash falls into the right half and is refused there as no digit.
  const char* dash = static_cast<const char*>(memchr(item, '-', length));
  int first = 0, last = 0;
  bool read = dash ? whole_number(item, size_t(dash - item), &first) &&
                         whole_number(dash + 1, length - size_t(dash - item) - 1, &last)
                   : whole_number(item, length, &first);
  // A single number becomes a range of one, so the loop below serves both forms.
  if (!dash) last = first;
  if (!read) {
    snprintf(why, size_t(why_size), "'%.*s' is no processor number or range", int(length), item);
    return false;
  }
  if (last < first) {
    snprintf(why, size_t(why_size), "the range %d-%d runs backwards", first, last);
    return false;
  }
  for (int cpu = first; cpu <= last; ++cpu) {
    if (!is_allowed(cpu, allowed, allowed_count)) {
      char usable[256];
      cpu_ranges_text(allowed, allowed_count, usable, sizeof usable);
      snprintf(why, size_t(why_size), "processor %d is not one this program may use: %s", cpu,
               usable);
      return false;
    }
    // The list already holds the earlier items, so "2-5,3" is refused at its second item.
    // Processors added before a refusal stay in the list, which is therefore not to be used after
    // false.
    if (listed(list, cpu)) {
      snprintf(why, size_t(why_size), "processor %d is listed twice", cpu);
      return false;
    }
    list->cpus[list->count++] = cpu;  // allowed processors are distinct, so this fits
  }
  return true;
}

// The copy's processor and summary file from the private option: "3,/tmp/copies-x/cpu3.jsonl".
bool read_copy_option(const char* value, int* cpu, const char** summary_path) {
  const char* comma = strchr(value, ',');
  // Only the first comma splits the value, so the path may hold commas itself. The path is not
  // copied: it points into `value`, which must outlive it.
  if (!comma || comma[1] == 0 || !whole_number(value, size_t(comma - value), cpu)) return false;
  *summary_path = comma + 1;
  return true;
}

// "15,1": fifteen copies share the cache, and this one speaks for them.
bool read_sharers_option(const char* value, int* sharers, bool* speaks) {
  const char* comma = strchr(value, ',');
  if (!comma || !whole_number(value, size_t(comma - value), sharers) || *sharers < 1) return false;
  // The whole rest is compared, so "15,10" is refused and not read as 1.
  if (strcmp(comma + 1, "0") != 0 && strcmp(comma + 1, "1") != 0) return false;
  *speaks = comma[1] == '1';
  return true;
}

}  // namespace

bool parse_cpus(const char* value, const int* allowed, int allowed_count, CpuList* list,
                char* why, int why_size) {
  list->count = 0;
  // Comparing four characters takes in the terminating null: "ALL" matches, while "allx" does not
  // and is later refused as a number.
  if (crt_strnicmp(value, "all", 4) == 0) {
    for (int i = 0; i < allowed_count && i < max_processors; ++i) list->cpus[list->count++] = allowed[i];
    return list->count > 0;
  }
  const size_t length = strlen(value);
  // An empty value passes this branch by and is refused in the loop below as an empty item.
  if (length > 0 && !strpbrk(value, ",-")) {
    int count = 0;
    if (!whole_number(value, length, &count)) {
      snprintf(why, size_t(why_size), "all, a number of processors or a list such as 0,2-5");
      return false;
    }
    if (count < 1 || count > allowed_count) {
      snprintf(why, size_t(why_size), "from 1 to the %d processors this program may use",
               allowed_count);
      return false;
    }
    for (int i = 0; i < count; ++i) list->cpus[list->count++] = allowed[i];
    return true;
  }
  // After an item `at` rests on its comma, and ++at steps over it. A trailing or doubled comma
  // thus leaves an item of length 0, which is refused.
  for (const char* at = value;; ++at) {
    const size_t item = strcspn(at, ",");
    if (item == 0) {
      snprintf(why, size_t(why_size), "all, a number of processors or a list such as 0,2-5");
      return false;
    }
    if (!add_item(at, item, allowed, allowed_count, list, why, why_size)) return false;
    at += item;
    if (*at == 0) return true;
  }
}

// Joins only neighbours that rise by one in the order given: 0,1,2,3,8,10,11 becomes
// "0-3,8,10-11", but 3,2 stays "3,2".
void cpu_ranges_text(const int* cpus, int count, char* out, int size) {
  size_t used = 0;
  out[0] = 0;
  for (int i = 0; i < count && used < size_t(size); ) {
    int j = i;
    while (j + 1 < count && cpus[j + 1] == cpus[j] + 1) ++j;
    int written = j > i ? snprintf(out + used, size_t(size) - used, "%s%d-%d", i ? "," : "",
                                   cpus[i], cpus[j])
                        : snprintf(out + used, size_t(size) - used, "%s%d", i ? "," : "", cpus[i]);
    if (written < 0) break;
    // snprintf returns the length the text would have needed, so after a cut `used` reaches or
    // passes `size` and the loop ends. The text stays null-terminated.
    used += size_t(written);
    i = j + 1;
  }
}

bool copy_log_name(const char* log_name, int cpu, char* out, int size) {
  const char* slash = strrchr(log_name, '/');
  const char* base = slash ? slash + 1 : log_name;
  // A leading dot makes a hidden file, not an extension.
  const char* dot = strrchr(base, '.');
  // For "SoakLog.txt" the stem is 7, so processor 3 gives "SoakLog-cpu3.txt". Without an extension
  // the stem is the whole name and the suffix goes at its end.
  const size_t stem = dot && dot != base ? size_t(dot - log_name) : strlen(log_name);
  // A --log path keeps its case, so its copies' names are in lower case whatever it holds.
  bool lower = shell_log_path() != nullptr;
  // One lower-case letter anywhere in the name is enough, its directories and extension included.
  for (const char* c = log_name; *c; ++c) lower = lower || (*c >= 'a' && *c <= 'z');
  const int written = snprintf(out, size_t(size), "%.*s-%s%d%s", int(stem), log_name,
                               lower ? "cpu" : "CPU", cpu, log_name + stem);
  // A result equal to `size` already means a lost character, as the null needs a place too.
  return written >= 0 && written < size;
}

// Processor 3 with "/tmp/a.jsonl" gives "--cpus-copy=3,/tmp/a.jsonl".
void copy_option_value(int cpu, const char* summary_path, char* out, int size) {
  snprintf(out, size_t(size), "--%s=%d,%s", copy_option.name, cpu, summary_path);
}

// Fifteen sharers with a speaking copy give "--cache-sharers=15,1".
void cache_sharers_option_value(int copies, bool speaks, char* out, int size) {
  snprintf(out, size_t(size), "--%s=%d,%d", sharers_option.name, copies, speaks ? 1 : 0);
}

bool copies_take_over(const CopySettings& settings, int* status) {
  if (copy_option.given) {
    int cpu = 0, sharers = 1;
    bool speaks = false;
    const char* summary_path = nullptr;
    char name[option_value_size];
    if (cpus_option.given) {
      option_refused(cpus_option.name, cpus_option.value, "a copy runs no copies");
    } else if (!read_copy_option(copy_option.value, &cpu, &summary_path)) {
      option_refused(copy_option.name, copy_option.value, "a processor and a summary file");
    } else if (sharers_option.given && !read_sharers_option(sharers_option.value, &sharers, &speaks)) {
      option_refused(sharers_option.name, sharers_option.value, "a number of copies");
    } else if (!copy_log_name(settings.log_name, cpu, name, settings.log_name_size)) {
      option_refused(copy_option.name, copy_option.value, "the copy's log name is too long");
    } else {
      // Reached only once each given option has been read and the new name fits, so a refused copy
      // changes neither the log name nor the record, sampling and cache settings. The name is
      // built in a buffer of its own because copy_log_name still reads the old one while it
      // writes.
      snprintf(settings.log_name, size_t(settings.log_name_size), "%s", name);
      json_set_copy(cpu, summary_path);
      samples_set_left_to_parent(true);
      cache_fit_set_copies(sharers, speaks);
      copy_progress_to(copy_progress_path(summary_path).c_str());
      return false;
    }
    *status = exit_status;
    return true;
  }
  // No copy option was given here, so a sharer count has nothing to apply to; it is refused, not
  // ignored.
  if (sharers_option.given) {
    option_refused(sharers_option.name, sharers_option.value, "a copy's own option");
    *status = exit_status;
    return true;
  }
  if (!cpus_option.given) return false;
  if (!auto_mode) {
    // Copies run only what runs unattended: nobody could answer N panels.
    print_usage_error();
    *status = exit_status;
    return true;
  }
  static int allowed[max_processors];
  // The list is checked against the processors this process may use, which also set the order in
  // which "all" and "N" pick them.
  const int allowed_count = processors_allowed(allowed, max_processors);
  static CpuList cpus;
  char why[512];
  if (!parse_cpus(cpus_option.value, allowed, allowed_count, &cpus, why, sizeof why)) {
    option_refused(cpus_option.name, cpus_option.value, why);
    *status = exit_status;
    return true;
  }
  *status = copies_run(cpus, settings);
  return true;
}
