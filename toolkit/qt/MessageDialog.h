// The real message box behind MessageBoxA, drawn by the window system.
// TApplication installs it with SetMessageBoxHandler when it is created.
#pragma once

#include "MessageBox.h"

// Shows the box modally to the whole application, owned by the window of
// Call.Owner when that is a control (otherwise by the modal window that is
// up, or the main form), and returns when the user closes it or the
// application terminates. Every other window takes no input meanwhile
// (Modality.h). An empty caption shows the application's title. Line breaks
// may be written "\r\n".
int ShowMessageDialog(const TMessageBoxCall& Call);
