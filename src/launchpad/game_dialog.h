// game_dialog.h -- the game selection dialog: its resource, procedure and centring
#pragma once

#include "platform/ui.h"

constexpr int IDD_GAME_SELECT = 101;
constexpr int IDC_GAME = 1000;
constexpr int IDC_PACK1 = 1001;
constexpr int IDC_PACK2 = 1002;
constexpr int IDC_CANCEL_BUTTON = 1004;

// Codes the dialog ends with; 0, 2 and 3 are rows of the program table.
constexpr int GAME_DIALOG_CORV2 = 0;
constexpr int GAME_DIALOG_PACK1 = 2;
constexpr int GAME_DIALOG_PACK2 = 3;
constexpr int GAME_DIALOG_QUIT = 4;
constexpr int GAME_DIALOG_PLAYER = 9;

// Dialog resource IDD_GAME_SELECT.
extern const UiDialogTemplate game_dialog_template;

UiResult game_dialog_proc(UiWindow dialog, unsigned message, UiWParam wparam, UiLParam lparam);

// Moves a window to the middle of the desktop and shows it.
void center_window(UiWindow window);

// Where center_window puts a window: sizes one more than the rectangles' extents, offsets halved
// by an arithmetic shift.
struct CenterPlacement {
    int x, y, w, h;
};
CenterPlacement center_placement(const UiRect& desktop, const UiRect& window);
