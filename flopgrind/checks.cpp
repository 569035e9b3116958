// The after-pass compares, the reference copies they compare with, and the tally of distinct
// wrong values.
#include "flopgrind/checks.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "common/json_record.h"
#include "common/log.h"
#include "common/shell.h"
#include "common/timer.h"
#include "flopgrind/passes.h"
#include "flopgrind/records.h"
#include "platform/crt.h"

float* reference_floats = nullptr;
double* reference_doubles = nullptr;
void* reference_area = nullptr;
double check_seconds = 0;

namespace {

constexpr int ram_cap = 7;       // the word compare stops once a pass has more errors
constexpr int compare_cap = 8;   // lines of one reference compare in one pass
constexpr int chunk_bytes = 512; // stretches compared bit for bit before value by value

template <typename T>
struct Lines;

// Nine and seventeen digits: a value one ulp off never prints like the expected one.
template <>
struct Lines<float> {
  static constexpr const char* number = "  Number %4" PRId64 " Compare ERROR was %17.8e should be %17.8e";
  static constexpr const char* data = "  Data %10" PRId64 " Compare ERROR was %17.8e should be %17.8e";
};

template <>
struct Lines<double> {
  static constexpr const char* number = "  Number %4" PRId64 " Compare ERROR was %25.16e should be %25.16e";
  static constexpr const char* data = "  Data %10" PRId64 " Compare ERROR was %25.16e should be %25.16e";
};

void fault(int point, void* data, int64_t index) {
  if (fault_hook) fault_hook(point, data, index);
}

// Values, not bits, decide (-0 matches +0, a NaN matches nothing); equal bits skip the look.
template <typename T>
void compare_with_reference(const T* live, const T* reference, int64_t count, const char* line,
                            const char* kind, int place) {
  constexpr int64_t chunk = chunk_bytes / int64_t(sizeof(T));
  int lines = 0;
  for (int64_t start = 0; start < count; start += chunk) {
    const int64_t n = count - start < chunk ? count - start : chunk;
    if (std::memcmp(live + start, reference + start, size_t(n) * sizeof(T)) == 0) continue;
    for (int64_t k = start; k < start + n; ++k) {
      if (live[k] == reference[k]) continue;
      ++pass_errors;
      error_line(line, k, double(live[k]), double(reference[k]));
      json_push_value_error(run_record, "errors", kind, k, double(reference[k]), double(live[k]));
      tally_wrong(place, k);
      if (++lines >= compare_cap) return;
    }
  }
}

// Every word against the value the last refill stored there; the cap is looked at after every
// word, as the sums' errors may already have reached it.
template <typename T>
void compare_ram_words(const T* random) {
  constexpr int set_values = ram_set_bytes / int(sizeof(T));
  const T* area = static_cast<const T*>(work_area);
  const T* pattern = random + ram_fill_set;
  const int64_t words = int64_t(area_units * 1024);
  constexpr int64_t slice_words = ram_slice_units * 128 / int64_t(sizeof(T));
  for (int64_t w = 0; w < words;) {
    if (w % slice_words == 0 && (pass_cut || escape_pressed())) {
      pass_cut = true;
      break;
    }
    if (pass_errors <= ram_cap && w % set_values == 0) {
      const int64_t slice_end = (w / slice_words + 1) * slice_words;
      const int64_t end = slice_end < words ? slice_end : words;
      while (w + set_values <= end && std::memcmp(area + w, pattern, ram_set_bytes) == 0)
        w += set_values;
      if (w >= words) break;
      if (w == slice_end) continue;  // the next slice, after a look for a stop
    }
    const T expected = pattern[w % set_values];
    if (!(area[w] == expected)) {
      ++pass_errors;
      error_line("  Word %10" PRId64 " Compare ERROR was %17.7e should be %17.7e", w,
                 double(area[w]), double(expected));
      json_push_value_error(run_record, "errors", "word", w, double(expected), double(area[w]));
      tally_wrong(place_area_word, w);
    }
    ++w;
    if (pass_errors > ram_cap) {
      write_log("  End pass %d as 8 errors\n", ram_phase + 1);
      break;
    }
  }
}

template <typename T>
void compares(const T* random, const T* reference_numbers) {
  if (is_ram_test(test_code) && work_area) compare_ram_words(random);
  if (is_cache_test(test_code) && work_area && reference_area)
    compare_with_reference(static_cast<const T*>(work_area),
                           static_cast<const T*>(reference_area), int64_t(area_units * 1024),
                           Lines<T>::data, "data", place_data);
  if (reference_numbers)
    compare_with_reference(random, reference_numbers, random_count, Lines<T>::number, "number",
                           place_number);
}

// ---- the tally -----------------------------------------------------------------------------

using Place = std::pair<int, int64_t>;
std::set<Place> wrong_places;       // of the run
std::vector<Place> found_in_place;  // of the current pass
std::vector<Place> found_derived;
int64_t tally_passes = 0;

void tally_pass_end() {
  const std::vector<Place>& counted = found_in_place.empty() ? found_derived : found_in_place;
  wrong_places.insert(counted.begin(), counted.end());
  found_in_place.clear();
  found_derived.clear();
}

}  // namespace

bool make_reference_copies() {
  free_reference_copies();
  reference_floats = static_cast<float*>(crt_aligned_malloc(random_count * sizeof(float), 16));
  reference_doubles = static_cast<double*>(crt_aligned_malloc(random_count * sizeof(double), 16));
  if (!reference_floats || !reference_doubles) {
    free_reference_copies();
    return false;
  }
  // Made afresh, not copied: numbers that went wrong before the run are found too.
  make_random_numbers_into(reference_floats, reference_doubles);
  if (is_cache_test(test_code)) {
    reference_area = crt_aligned_malloc(size_t(work_area_bytes), 16);
    if (!reference_area) {
      free_reference_copies();
      return false;
    }
    std::memset(reference_area, 0, size_t(work_area_bytes));
    prepare_cache_area(is_sse2_test(test_code), reference_area, int64_t(area_units * 1024),
                       reference_floats, reference_doubles);
  }
  return true;
}

void free_reference_copies() {
  crt_aligned_free(reference_floats);
  crt_aligned_free(reference_doubles);
  crt_aligned_free(reference_area);
  reference_floats = nullptr;
  reference_doubles = nullptr;
  reference_area = nullptr;
}

void after_pass_compares() {
  start_timer2();
  fault(fault_before_compare, work_area, 0);  // inside the span, so a test clock can time it
  if (is_sse2_test(test_code))
    compares(random_doubles, reference_doubles);
  else
    compares(random_floats, reference_floats);
  end_timer2();
  check_seconds += timer2_seconds;
  tally_pass_end();
}

void tally_reset() {
  wrong_places.clear();
  found_in_place.clear();
  found_derived.clear();
  tally_passes = 0;
}

void tally_pass_begin() {
  found_in_place.clear();
  found_derived.clear();
  ++tally_passes;
}

void tally_wrong(int place, int64_t index) {
  if (place == place_area_word || place == place_data || place == place_number)
    found_in_place.emplace_back(place, index);
  else if (place == place_sum)
    found_derived.emplace_back(place, tally_passes * 16 + index);
  else
    found_derived.emplace_back(place, index);
}

int64_t distinct_wrong_values() { return int64_t(wrong_places.size()); }

void write_log(const char* format, ...) {
  if (!log_file) return;
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  log_printf(log_file, "%s", text);
}

void error_line(const char* format, ...) {
  if (!log_file) return;
  char text[256];  // the line buffer of one error line
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  log_printf(log_file, "%s\n", text);
}
