// stream_player.cpp -- stand-in until the jukebox exists: opening it returns to the dialog at once
#include "launchpad/stream_player.h"

void stream_player() {}

UiResult player_window_proc(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam) {
  return ui_def_window_proc(window, message, wparam, lparam);
}
