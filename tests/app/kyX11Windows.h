#pragma once
// What a window manager does to a program's window, for the test that runs
// the desktop program under a display: find its shown top-level window and
// ask it to close. Kept apart so that the X11 headers' macros stay out of
// the tests.

namespace kyx11 {

// The shown (mapped) top-level window of the process with that title, 0
// when there is none yet.
unsigned long shownWindowOfProcess(long long pid, const char* title);
// Sends the window the close request of the window manager (WM_DELETE_WINDOW).
bool requestClose(unsigned long window);

} // namespace kyx11
