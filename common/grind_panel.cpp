// The reliability tests' shared "DIALOG_8" panel mechanics.
#include "common/grind_panel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/probe.h"
#include "common/shell.h"

Dialog* panel_window = nullptr;
int panel_closed = 0;

namespace {

// This and the next three values come from panel_init. Until it has run, the null template makes
// open_panel stop before creating anything.
Window* owner_window = nullptr;
const DialogTemplate* panel_template = nullptr;
DialogProc panel_procedure = nullptr;
const char* panel_caption = "";

constexpr int list_tabs[] = {1, 33, 60, 87, 114, 141, 168, 195, 222, 249, 276};
constexpr int list_extent = 700;
constexpr int batch_text_shown = 200;  // the list shows at most this much of the command

}  // namespace

void panel_init(Window* main_window, const DialogTemplate* panel, DialogProc proc,
                const char* caption) {
  owner_window = main_window;
  panel_template = panel;
  panel_procedure = proc;
  panel_caption = caption;
}

void close_panel() {
  if (panel_window) {
    ui_dialog_destroy(panel_window);
    panel_window = nullptr;
  }
}

void open_panel() {
  // The caption is set even when panel_closed then keeps the panel from being shown.
  if (owner_window) ui_set_title(owner_window, panel_caption);
  close_panel();
  if (panel_closed || !panel_template) return;
  panel_window = ui_dialog_modeless(owner_window, *panel_template, panel_procedure);
}

int show_help_dialog(const DialogTemplate* help) {
  close_panel();
  int result = ui_dialog_modal(owner_window, *help, about_proc);
  // open_panel obeys panel_closed, so the panel stays away if that flag is set by now. Otherwise
  // it is created afresh from its template, not brought back.
  open_panel();
  return result;
}

void panel_set_up_list(Dialog* dialog) {
  ui_list_set_tabs(dialog, panel_list_id, list_tabs, int(sizeof list_tabs / sizeof *list_tabs));
  ui_list_set_extent(dialog, panel_list_id, list_extent);
}

void panel_fill_combo(Dialog* dialog, int id, const int* values, int count, int selected) {
  ui_combo_clear(dialog, id);
  char text[16];
  for (int i = 0; i < count; ++i) {
    // Numbers are right-aligned in eight columns, so 64 gets six spaces before it. Wider ones are
    // shown whole, and 16 bytes hold any 32-bit int.
    std::snprintf(text, sizeof text, "%8d", values[i]);
    ui_combo_add(dialog, id, text);
  }
  if (selected >= 0 && selected < count) ui_combo_select(dialog, id, selected);
}

bool panel_combo_choice(Dialog* dialog, int id, const int* values, int count, int* index,
                        int* value) {
  int chosen = ui_combo_selection(dialog, id);
  // The position in the list serves as the index into `values`, so the caller must pass the array
  // the list was filled from. On false, *index and *value are left unchanged.
  if (chosen < 0 || chosen >= count) return false;
  *index = chosen;
  *value = values[chosen];
  return true;
}

void panel_add_buttons(Dialog* dialog, const PanelButton* buttons, int count) {
  for (int i = 0; i < count; ++i) {
    const PanelButton& b = buttons[i];
    // The flag is read through its pointer at this moment, so a constant button table can follow a
    // flag set at run time.
    if (b.available && !*b.available) continue;
    ui_dialog_add_button(dialog, b.id, b.text, b.x, b.y, b.width, b.height);
  }
}

void panel_list_settings_head(Dialog* dialog, const char* batch_text) {
  ui_list_add(dialog, panel_list_id, system_details[cpu_id_line]);
  ui_list_add(dialog, panel_list_id, system_details[cpu_speed_line]);
  ui_list_add(dialog, panel_list_id, system_details[memory_line]);
  ui_list_add(dialog, panel_list_id, " ");
  char line[256];
  std::snprintf(line, sizeof line, " Batch Command %.*s", batch_text_shown, batch_text);
  ui_list_add(dialog, panel_list_id, line);
  ui_list_add(dialog, panel_list_id, " ");
}

void panel_post_command(Dialog* dialog, int command) {
  Window* owner = ui_dialog_owner(dialog);
  // A dialog without an owner falls back on the window given to panel_init.
  ui_post_command(owner ? owner : owner_window, command);
}


void panel_list_printf(Dialog* dialog, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // Text that may hold a percent sign must be passed as an argument to "%s", not as the format
  // itself.
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  ui_list_add(dialog, panel_list_id, line);
}
