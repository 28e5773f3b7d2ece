// A program started alone on its console (from Explorer, a shortcut, a file dropped on it) has a
// window that closes the moment it ends. Such a start is told apart from one in cmd or
// PowerShell, and its last words wait for a key.
#pragma once

namespace kx590 {

// True when this process is the only one on its console and reads its keys from it: no shell
// waits behind it to keep the window.
bool alone_on_console();

// Writes the note on a line of its own and waits for a key going down (Shift, Ctrl, Alt and the
// lock keys alone do not count); keys pressed before it are dropped. The console's input mode
// is as found afterwards.
void wait_for_any_key(const wchar_t* note);

// Started alone: the last screen, a refusal or the conversions' results wait for a key before
// the window closes. Otherwise nothing.
void keep_window_open();

}  // namespace kx590
