// The Parameters dialog "DIALOG_21": passes, time limit, size range, scale and log name. The
// size range and the scale take effect as they are chosen, even if the dialog is then
// cancelled; the edit fields are taken by OK, each one that is valid.
#pragma once

struct Dialog;
struct DialogEvent;

extern int scale_index;  // 0 automatic ("N/A"), else 1 to 37: scale_table[scale_index - 1]

int parameters_proc(Dialog* dialog, const DialogEvent& event);
// The dialog, modal, then the graph as the parameters left it.
void show_parameters();
