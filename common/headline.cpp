// The headline record: figures named as the summary shows them, the first error, and the JSON
// summary object built from them.
#include "common/headline.h"
#include "common/host_record.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "common/headline_state.h"
#include "common/json_record.h"
#include "common/shell.h"
#include "common/summary.h"
#include "platform/sysquery.h"

HeadlineSource headline_source = {nullptr, false, 1000000};
HeadlineFigure headline_figures[headline_figure_limit];
int headline_figure_count = 0;

namespace {

struct FirstError {
  bool word;  // a word's error (hex words), else a value check's
  char kind[32];
  int64_t offset;
  uint64_t expected_word, found_word;
  double expected, found;
};
FirstError first_error;


}  // namespace

void headline_set_source(const HeadlineSource& source) { headline_source = source; }

double headline_figure(const char* name, double value) {
  if (headline_figure_count >= headline_figure_limit) return value;
  HeadlineFigure& f = headline_figures[headline_figure_count];
  snprintf(f.name, sizeof f.name, "%s", name);
  // The same name twice (a row repeated) keeps the first: one figure has one value.
  for (int i = 0; i < headline_figure_count; ++i)
    if (strcmp(headline_figures[i].name, f.name) == 0) return value;
  f.value = std::isfinite(value) ? value : NAN;
  ++headline_figure_count;
  return value;
}

double headline_measured(const char* name, double value) {
  headline_figure(name, value == 0 ? NAN : value);
  return value;
}

void headline_begin_figures() { headline_figure_count = 0; }

void headline_note_word_error(int64_t offset, uint64_t expected, uint64_t found) {
  first_error = FirstError{true, "", offset, expected, found, 0, 0};
}

void headline_note_value_error(const char* kind, int64_t offset, double expected, double found) {
  first_error = FirstError{false, "", offset, 0, 0, expected, found};
  snprintf(first_error.kind, sizeof first_error.kind, "%s", kind ? kind : "");
}

bool headline_passed(const char* outcome, int64_t errors) {
  return errors == 0 && strcmp(outcome, "error") != 0 && strcmp(outcome, "test_errors") != 0;
}

void headline_gather() { summary_gather(headline_source.add_lines); }

void headline_put_summary(JsonRecord* record, const char* outcome) {
  if (!record) return;
  headline_gather();
  json_text(record, "summary.outcome", outcome);
  const int64_t errors = summary_test_errors();
  if (headline_source.burn_in) {
    json_flag(record, "summary.passed", headline_passed(outcome, errors));
    json_integer(record, "summary.errors", errors);
  } else {
    json_null(record, "summary.passed");
    json_null(record, "summary.errors");
  }
  if (summary_first_error()[0]) {
    // The fields of the run's first error record, and the line the terminal gives it.
    const FirstError& e = first_error;
    json_integer(record, "summary.first_error.offset", e.offset);
    if (e.word) {
      char hex[20];
      snprintf(hex, sizeof hex, "%016" PRIX64, e.expected_word);
      json_text(record, "summary.first_error.expected", hex);
      snprintf(hex, sizeof hex, "%016" PRIX64, e.found_word);
      json_text(record, "summary.first_error.found", hex);
    } else {
      json_text(record, "summary.first_error.kind", e.kind);
      json_number(record, "summary.first_error.expected", e.expected);
      json_number(record, "summary.first_error.found", e.found);
    }
    json_text(record, "summary.first_error.text", summary_first_error());
  } else {
    json_null(record, "summary.first_error");
  }
  json_object(record, "summary.figures");
  char key[160];
  for (int i = 0; i < headline_figure_count; ++i) {
    snprintf(key, sizeof key, "summary.figures.%.95s", headline_figures[i].name);
    json_number(record, key, headline_figures[i].value);
  }
}

// The metrics name the run as its JSON lines do.
const char* headline_run_id() { return run_id(); }
