// What the programs need of a desktop, on Qt 6 Widgets: windows and the message loop, dialogs
// and their controls, message boxes, open and save dialogs, the terminal status line of batch
// runs, and the test seam. Programs see only plain functions and opaque handles; Qt stays inside
// the platform layer.
#pragma once

#include "platform/ui_window.h"
#include "platform/ui_status.h"
#include "platform/ui_dialog.h"
#include "platform/ui_box.h"
#include "platform/ui_file_dialog.h"
#include "platform/ui_test.h"
