// The panel "DIALOG_8": the selection and the last run's outcome in a list, Select Path and
// Write/Read with the size list, Select File and Read, and Exit. It is closed during a run and
// made again, in state 0, for each pending refresh reason.
#pragma once

#include "platform/ui.h"

extern Dialog* panel_window;  // the shown panel, or null

void open_panel();   // with the main title, replacing a shown panel
void close_panel();
int panel_proc(Dialog* dialog, const DialogEvent& event);
// State 0: back to waiting, the arrow cursor, and the panel made again for the first pending
// refresh reason.
void refresh_step();
