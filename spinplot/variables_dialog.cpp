// The Variables dialog "DIALOG_21": block sizes and the three options apply as they are
// changed; OK takes the notes, the bitmap name, the file size and the number of files, each
// by its own rule, and warns about the memory option.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/ui.h"
#include "spinplot/resources.h"
#include "spinplot/variables.h"

namespace {

// Moves the run parameters between run_variables and the controls of the Variables dialog. On
// opening, fill_dialog loads every control; after that, combo and option events write straight to
// run_variables and redraw from it, so Cancel cannot undo them. Text and number fields are read
// only in accept, when OK is pressed. Small tables tie control ids to flags and notes, so loading,
// toggling and saving share one mapping.
struct FlagRow {
  int id;
  bool RunVariables::*flag;
};
constexpr FlagRow flag_rows[] = {
    {radio_file_cache, &RunVariables::use_file_cache},
    {radio_measure_cpu, &RunVariables::measure_cpu},
    {radio_memory_option, &RunVariables::memory_option},
};

// The size travels with the pointer because sizeof on a char pointer would not give the buffer's
// length.
struct NoteRow {
  int id;
  char* note;
  int size;
};
const NoteRow note_rows[] = {
    {edit_note_1, run_variables.note_1, note_1_size},
    {edit_note_2, run_variables.note_2, note_2_size},
    {edit_note_3, run_variables.note_3, note_3_size},
};

constexpr int field_size = 256;  // the dialog reads up to 255 characters of a field

void show_flags(Dialog* dialog) {
  for (const FlagRow& row : flag_rows) ui_set_check(dialog, row.id, run_variables.*row.flag);
}

void select_blocks(Dialog* dialog) {
  ui_combo_select(dialog, combo_min_block, run_variables.min_block_index);
  ui_combo_select(dialog, combo_max_block, run_variables.max_block_index);
}

void fill_dialog(Dialog* dialog) {
  RunVariables& v = run_variables;
  ui_set_item_int(dialog, edit_file_mb, v.file_mb);
  ui_set_item_int(dialog, edit_files, unsigned(v.files));
  // The lists are filled in block_sizes_kb order, so a list position is also the index stored in
  // run_variables. They must be full before select_blocks picks an entry.
  for (int combo : {combo_min_block, combo_max_block}) {
    ui_combo_clear(dialog, combo);
    for (int kb : block_sizes_kb) {
      char text[16];
      snprintf(text, sizeof text, "%4d", kb);
      ui_combo_add(dialog, combo, text);
    }
  }
  // Restores the rule that the maximum is not below the minimum, in case the parameters were set
  // elsewhere.
  if (v.max_block_index < v.min_block_index) v.max_block_index = v.min_block_index;
  select_blocks(dialog);
  ui_set_item_text(dialog, edit_bmp_name, v.bmp_name);
  for (const NoteRow& row : note_rows) ui_set_item_text(dialog, row.id, row.note);
  show_flags(dialog);
}

void blocks_changed(Dialog* dialog) {
  RunVariables& v = run_variables;
  int min = ui_combo_selection(dialog, combo_min_block);
  int max = ui_combo_selection(dialog, combo_max_block);
  if (min >= 0) v.min_block_index = min;
  // A negative selection means nothing is chosen, and the stored index stands in.
  if (max < 0) max = v.max_block_index;
  // With minimum 5, choosing maximum 2 gives 5 and choosing 7 gives 7. Raising the minimum above
  // the maximum pulls the maximum up the same way.
  v.max_block_index = max > v.min_block_index ? max : v.min_block_index;
  // Writes the corrected pair back, so the combos show what is stored and not what was picked.
  select_blocks(dialog);
}

void toggle_flag(Dialog* dialog, int id) {
  for (const FlagRow& row : flag_rows)
    if (row.id == id) run_variables.*row.flag = !(run_variables.*row.flag);
  // The marks are redrawn from the stored flags, which decide what the controls show.
  show_flags(dialog);
}

void warn_memory_option() {
  RunVariables& v = run_variables;
  const uint32_t room = uint32_t(ram_mb()) - 128u;  // unsigned: no warning below 128 MB RAM
  // With 1024 MB of RAM room is 896, so 896 MB passes silently and 897 MB warns.
  if (!v.memory_option || v.file_mb <= room) return;
  char text[512];
  // The returned length is where the restriction text is appended; the message is far shorter than
  // the buffer.
  int used = snprintf(text, sizeof text,
                      "Memory data size too large?\nFile %d MB, RAM size %d MB\nWARNING: "
                      "Excessive paging might occur",
                      int(v.file_mb), ram_mb());
  if (v.file_mb > memory_option_limit_mb) {
    snprintf(text + used, sizeof text - size_t(used), "\n%s", memory_restriction_text);
    v.memory_option = false;
  }
  ui_message_box(nullptr, text, "WARNING", icon_warning, buttons_ok);
}

// OK: every field that is right is taken, in this order, even when another is wrong.
void accept(Dialog* dialog) {
  RunVariables& v = run_variables;
  bool wrong = false;
  char text[field_size];
  for (const NoteRow& row : note_rows) {
    ui_get_item_text(dialog, row.id, text, sizeof text);
    if (text[0]) set_note(row.note, row.size, text);  // an emptied field keeps its note
  }
  ui_get_item_text(dialog, edit_bmp_name, text, sizeof text);
  if (text[0])
    snprintf(v.bmp_name, sizeof v.bmp_name, "%s", text);
  else
    wrong = true;

  const unsigned entered_files = ui_get_item_int(dialog, edit_files, nullptr);
  const unsigned entered_mb = ui_get_item_int(dialog, edit_file_mb, nullptr);
  if (entered_mb > 0 && entered_mb <= unsigned(max_file_mb)) {
    // Without a usable count, the space is checked against the files already set. The upper bound
    // of the count is tested only further down.
    const unsigned files = entered_files >= 1 ? entered_files : unsigned(v.files);
    // The product is formed in double, so a huge typed count cannot wrap round to a small number
    // and pass.
    if (double(entered_mb) * double(files) + 10 > free_disk_mb) {
      snprintf(text, sizeof text,
               "%d files at %d MB + 10 MB too big\nOnly %8.1fMB free on disk\nValue not changed",
               int(files), int(entered_mb), free_disk_mb);
      ui_message_box(nullptr, text, "Error", icon_warning, buttons_ok);
      // Leaves before either number is stored, but the notes and bitmap name taken above remain.
      ui_end_dialog(dialog, 1);
      return;
    }
    v.file_mb = entered_mb;
  } else {
    wrong = true;
  }
  if (entered_files >= 1 && entered_files <= unsigned(max_files))
    v.files = int(entered_files);
  else
    wrong = true;

  // Must follow the storing of file_mb, which it reads; if the entered size was wrong, it judges
  // the old one.
  warn_memory_option();
  if (wrong)
    ui_message_box(nullptr, " Parameters wrong. Try again", "Error", icon_warning, buttons_ok);
  // The dialog closes even after a wrong entry, so trying again means opening it anew.
  ui_end_dialog(dialog, 1);
}

}  // namespace

// Returns 1 for events it handles and 0 for the rest. The dialog's own result is separate:
// ui_end_dialog gets 1 from OK and 0 from Cancel.
int variables_dialog_proc(Dialog* dialog, const DialogEvent& event) {
  if (event.kind == dialog_init) {
    fill_dialog(dialog);
    return 1;
  }
  if (event.kind != dialog_command) return 0;
  switch (event.id) {
    case combo_min_block:
    case combo_max_block:
      // Other notifications from the combos count as handled but change nothing.
      if (event.notify == notify_selection) blocks_changed(dialog);
      return 1;
    case radio_file_cache:
    case radio_measure_cpu:
    case radio_memory_option:
      if (event.notify == notify_click) toggle_flag(dialog, event.id);
      return 1;
    case button_variables_cancel:
      ui_end_dialog(dialog, 0);  // block sizes and options changed so far stay
      return 1;
    case button_variables_ok:
      accept(dialog);
      return 1;
  }
  return 0;
}
