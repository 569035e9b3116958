// The window procedure and the commands of the menu and the four buttons. Commands only set
// the run state or open dialogs; the runs themselves go on in the idle steps.
#include <cstdio>
#include <cstring>

#include "common/graph_bitmap.h"
#include "common/shell.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "spinplot/driver.h"
#include "spinplot/engine.h"
#include "spinplot/graph.h"
#include "spinplot/reload.h"
#include "spinplot/resources.h"
#include "spinplot/screen.h"
#include "spinplot/shell.h"
#include "spinplot/variables.h"

namespace {

constexpr int path_size = 4096;

void show_about() { ui_dialog_modal(main_window, about_template, about_proc); }
void show_help() { ui_dialog_modal(main_window, help_template, about_proc); }
void run() { request_run(false); }
void quick() { request_run(true); }

void edit_variables() {
  ui_dialog_modal(main_window, variables_template, variables_dialog_proc);
  redraw_graph(block_size_count, block_size_count);
  warn_paging();
}

// The View commands: a kind, whether there is anything to show, and what to say otherwise.
struct ViewRow {
  int id;
  int kind;
  const bool* present;  // null: always
  const char* missing;
};
const ViewRow view_rows[] = {
    {command_view_normal, graph_normal, nullptr, nullptr},
    {command_view_dma, graph_dma, &results.has_dma_results, "No DMA Results"},
    {command_view_random, graph_random, &results.has_random_results, "No Random Results"},
};

void view(int id) {
  for (const ViewRow& row : view_rows) {
    if (row.id != id) continue;
    if (!row.present || *row.present)
      graph_kind = row.kind;
    else
      ui_message_box(nullptr, row.missing, "Warning", icon_warning, buttons_ok);
    redraw_graph(block_size_count, block_size_count);
  }
}
void view_normal() { view(command_view_normal); }
void view_dma() { view(command_view_dma); }
void view_random() { view(command_view_random); }

void load_graph() {
  char path[path_size] = "";
  if (ui_open_file_dialog(main_window, "File (*.txt)", "*.txt", nullptr, path, sizeof path)) {
    uint64_t size = 0;
    if (file_find(path, &size)) {
      const char* slash = strrchr(path, '/');
      reload_graph(path, slash ? slash + 1 : path);
    }
  }
  set_current_folder(start_folder);  // the dialog left the chosen folder current
}

// The chosen name serves this save only: the Variables dialog's name stays.
void save_graph() {
  char path[path_size];
  snprintf(path, sizeof path, "%s", run_variables.bmp_name);
  if (ui_save_file_dialog(main_window, "File (*.bmp)", "*.bmp", nullptr, path, sizeof path)) {
    redraw_graph(block_size_count, block_size_count);
    const BitmapSave how = {path, "Cannot open bmp file", false, auto_mode != 0};
    save_graph_image(main_window, ui_client_width(main_window), ui_client_height(main_window), how);
  }
  set_current_folder(start_folder);
}

struct CommandRow {
  int id;
  void (*action)();
};
const CommandRow command_rows[] = {
    {command_about, show_about},        {command_help, show_help},
    {command_exit, shutdown_program},   {button_exit, shutdown_program},
    {command_run, run},                 {button_run, run},
    {command_quick_test, quick},        {button_quick_test, quick},
    {command_variables, edit_variables}, {button_variables, edit_variables},
    {command_view_normal, view_normal}, {command_view_dma, view_dma},
    {command_view_random, view_random}, {command_load_graph, load_graph},
    {command_save_graph, save_graph},
};

}  // namespace

void main_window_proc(Window* window, const WindowEvent& event) {
  switch (event.kind) {
    case window_create:
      for (int i = 0; i < main_button_count; ++i)
        ui_add_button(window, main_buttons[i].id, main_buttons[i].text, button_x,
                      main_buttons[i].y, button_width, button_height);
      return;
    case window_paint:
      if (graph_enabled)
        draw_graph(ui_client_canvas(window), ui_client_width(window), ui_client_height(window),
                   block_size_count, block_size_count);
      return;
    case window_destroy:
      shutdown_program();  // closing the window mid-run deletes the files written so far
      return;
    case window_command:
      for (const CommandRow& row : command_rows)
        if (row.id == event.id) row.action();
      return;
  }
}
