// The test panel "DIALOG_8": the memory size and seconds choices, Run Tests and Exit, and a
// list that shows the settings before the first run and the results after it.
#pragma once

#include "platform/ui.h"

int panel_proc(Dialog* dialog, const DialogEvent& event);
