// stream_player.h -- the Stream Player: the launcher's hidden jukebox window
#pragma once

#include "platform/ui.h"

// Class and title of the player's window; the class is registered by the launcher's entry.
constexpr const char* PLAYER_CLASS_NAME = "Corvane 2 Series Launcher";

// Runs the player once and returns when the user leaves it.
void stream_player();

// The window procedure of the player's class.
UiResult player_window_proc(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam);
