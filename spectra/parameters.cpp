// The Parameters dialog procedure.
#include "spectra/parameters.h"

#include <climits>
#include <cstdio>

#include "platform/ui.h"
#include "spectra/graph.h"
#include "spectra/resources.h"
#include "spectra/state.h"

// Shows the run and graph settings in a modal dialog and takes changes back by two paths. A list
// choice goes through selection_changed to apply_selection, which sets the shared range and scale
// and selects the result in the lists again. The edit fields wait for OK, where take_fields closes
// the dialog only if all three are valid. scale_index outlives the dialog, so the next showing
// starts from it.
int scale_index = 0;

namespace {

// The size range and scale of the lists' selections, shown in them again: a maximum below
// the minimum is raised to it.
void apply_selection(Dialog* d, int minimum, int maximum) {
  // A negative value means the list has no selection; the current bound then stays.
  if (minimum < 0) minimum = first_size;
  if (maximum < 0) maximum = last_size;
  first_size = minimum;
  last_size = maximum > minimum ? maximum : minimum;
  // "N/A" is list entry 0, so the table runs one behind the list: scale_index 3 takes
  // scale_table[2].
  graph_scale = scale_index < 1 ? 0.0 : scale_table[scale_index - 1];
  ui_combo_select(d, control_min_size, first_size);
  ui_combo_select(d, control_max_size, last_size);
  ui_combo_select(d, control_scale, scale_index);
}

void init(Dialog* d) {
  ui_set_item_int(d, control_passes, unsigned(passes_per_size));
  ui_set_item_int(d, control_seconds, unsigned(max_seconds));
  char text[16];
  // Both lists are filled in size_k order, which makes a list position the size index itself;
  // apply_selection and selection_changed rely on that.
  for (int i = 0; i < size_count; ++i) {
    snprintf(text, sizeof text, "%4d", size_k[i]);
    ui_combo_add(d, control_min_size, text);
    ui_combo_add(d, control_max_size, text);
  }
  ui_combo_add(d, control_scale, "N/A");
  for (double top : scale_table) {
    snprintf(text, sizeof text, "%6.3f", top);
    ui_combo_add(d, control_scale, text);
  }
  apply_selection(d, first_size, last_size);
  ui_set_item_text(d, control_log_name, log_file_name);
}

void selection_changed(Dialog* d, int id) {
  const int chosen = ui_combo_selection(d, id);
  if (chosen < 0) return;
  if (id == control_scale && chosen <= scale_count) scale_index = chosen;
  // A new size range never mixes with the results of the old one.
  if ((id == control_min_size && chosen != first_size) ||
      (id == control_max_size && chosen != last_size))
    clear_results();
  // Both lists are read again, whichever changed: choosing maximum 2 under minimum 5 puts the
  // maximum back at 5.
  apply_selection(d, ui_combo_selection(d, control_min_size),
                  ui_combo_selection(d, control_max_size));
}

// Valid fields are kept even when another is wrong and the dialog stays open, so a second try need
// only mend the bad one.
void take_fields(Dialog* d) {
  char name[log_name_size];
  ui_get_item_text(d, control_log_name, name, sizeof name);
  const bool name_ok = name[0] != 0;
  if (name_ok) snprintf(log_file_name, sizeof log_file_name, "%s", name);
  bool number = false;
  const unsigned passes = ui_get_item_int(d, control_passes, &number);
  const bool passes_ok = number && passes >= 1 && passes <= max_passes;
  if (passes_ok) {
    // Other pass counts would mix in the graph's minimum times: the tables start afresh.
    if (int(passes) != passes_per_size) clear_results();
    passes_per_size = int(passes);
  }
  const unsigned seconds = ui_get_item_int(d, control_seconds, &number);
  // The upper bound is tested while the value is still unsigned, before the cast to int could turn
  // it negative.
  const bool seconds_ok = number && seconds > 0 && seconds <= INT_MAX;
  if (seconds_ok) max_seconds = int(seconds);
  if (name_ok && passes_ok && seconds_ok) {
    ui_end_dialog(d, 1);
    return;
  }
  ui_message_box(nullptr, " Parameters wrong. Try again", "Error", icon_warning, buttons_ok);
}

}  // namespace

int parameters_proc(Dialog* d, const DialogEvent& event) {
  // Done before init selects the scale: a graph_scale of 0.0 must show as "N/A", whatever index an
  // earlier showing left.
  if (graph_scale == 0.0) scale_index = 0;
  if (event.kind == dialog_init) {
    init(d);
    return 1;
  }
  if (event.kind != dialog_command) return 0;
  if (event.notify == notify_selection &&
      (event.id == control_scale || event.id == control_min_size ||
       event.id == control_max_size)) {
    selection_changed(d, event.id);
    return 1;
  }
  if (event.id == control_ok) {
    take_fields(d);
    return 1;
  }
  if (event.id == control_cancel) {
    // Ends with the same result as OK; show_parameters ignores it and redraws either way, as list
    // choices have already taken effect.
    ui_end_dialog(d, 1);
    return 1;
  }
  return 0;
}

void show_parameters() {
  ui_dialog_modal(main_window, parameters_template, parameters_proc);
  view_graph();
}
