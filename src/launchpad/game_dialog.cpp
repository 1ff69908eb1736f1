// game_dialog.cpp -- the game selection dialog: four buttons, the file checks, a hidden gesture
#include "launchpad/game_dialog.h"

#include "launchpad/programs.h"

#include <cstdio>

// ---------------------------------------------------------------------------------------------
// Resource IDD_GAME_SELECT: the controls in template order, which is also the tab order.

static const UiDialogItem game_dialog_items[] = {
    {UI_CLASS_BUTTON, "Cancel", IDC_CANCEL_BUTTON, 66, 69, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {UI_CLASS_BUTTON, "Corvane 2", IDC_GAME, 7, 7, 172, 19, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {UI_CLASS_BUTTON, "Tessaline 1", IDC_PACK1, 7, 27, 172, 19, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {UI_CLASS_BUTTON, "Tessaline 2", IDC_PACK2, 7, 48, 172, 19, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};

// Placed at 0,0 in the template because center_window moves it when the dialog opens. The item
// count follows the array, so adding a control needs no other change here.
const UiDialogTemplate game_dialog_template = {
    "Corvane 2 Series",
    0,
    0,
    186,
    93,
    "MS Sans Serif",
    8,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    game_dialog_items,
    static_cast<int>(sizeof game_dialog_items / sizeof game_dialog_items[0]),
};

// ---------------------------------------------------------------------------------------------

// A button is greyed when its program cannot be opened beside the launcher.
struct FileCheck {
    const char* file;
    int button;
};
// Cancel has no entry and so is never greyed.
static const FileCheck file_checks[] = {
    {"corv2.exe", IDC_GAME},
    {"ts1.exe", IDC_PACK1},
    {"ts2.exe", IDC_PACK2},
};

static void show_error(UiWindow window, const char* format)
{
    char text[128];
    // The format's one %d takes the platform's last error code; snprintf cuts text past 127
    // characters.
    snprintf(text, sizeof text, format, static_cast<int>(ui_last_error()));
    ui_message_box(window, text, "HEY", MB_OK);
}

CenterPlacement center_placement(const UiRect& desktop, const UiRect& window)
{
    CenterPlacement p;
    // Rectangle edges are taken as inclusive, hence the + 1. Worked: a desktop 0..1023 and a
    // window 100..285 give widths 1024 and 186, and x = (1024 - 186) >> 1 = 419; a window wider
    // than the desktop gets a negative x.
    p.w = window.right - window.left + 1;
    p.h = window.bottom - window.top + 1;
    int desktop_w = desktop.right - desktop.left + 1;
    int desktop_h = desktop.bottom - desktop.top + 1;
    p.x = (desktop_w - p.w) >> 1;  // arithmetic shift: rounds towards minus infinity
    p.y = (desktop_h - p.h) >> 1;
    return p;
}

void center_window(UiWindow window)
{
    UiRect desktop, rect;
    // If either rectangle cannot be read, the error is shown and the window stays where the
    // template put it.
    if (!ui_get_window_rect(ui_desktop_window(), &desktop) || !ui_get_window_rect(window, &rect)) {
        show_error(window, "!getwindowpos, %d");
        return;
    }
    CenterPlacement p = center_placement(desktop, rect);
    if (!ui_set_window_pos(window, HWND_TOP, p.x, p.y, p.w, p.h, SWP_SHOWWINDOW))
        show_error(window, "!setwindowpos, %d");
}

UiResult game_dialog_proc(UiWindow dialog, unsigned message, UiWParam wparam, UiLParam)
{
    switch (message) {
    case WM_INITDIALOG:
        center_window(dialog);
        // The files are checked each time the dialog opens; a greyed button sends no command, so
        // its case below is not reached from a click.
        for (const FileCheck& check : file_checks)
            if (!program_file_present(check.file))
                ui_enable_window(ui_dialog_item(dialog, check.button), false);
        return UI_TRUE;  // the platform focuses the first tab stop: "Cancel"
    case WM_COMMAND:
        // The low word of wparam carries the control's ID.
        switch (ui_loword(wparam)) {
        case IDC_GAME:
            ui_end_dialog(dialog, GAME_DIALOG_CORV2);
            break;
        case IDC_PACK1:
            ui_end_dialog(dialog, GAME_DIALOG_PACK1);
            break;
        case IDC_PACK2:
            ui_end_dialog(dialog, GAME_DIALOG_PACK2);
            break;
        case IDC_CANCEL_BUTTON:
        // The Cancel button and IDCANCEL both end the dialog as a quit.
        case IDCANCEL:
            ui_end_dialog(dialog, GAME_DIALOG_QUIT);
            break;
        default:
            break;
        }
        return UI_FALSE;
    case WM_LBUTTONDOWN:
        // Only a press on the dialog's own surface arrives here: buttons keep theirs.
        if ((wparam & MK_SHIFT) && (wparam & MK_CONTROL))
            ui_end_dialog(dialog, GAME_DIALOG_PLAYER);
        return UI_FALSE;
    case WM_CLOSE:
    case WM_DESTROY:
        ui_end_dialog(dialog, GAME_DIALOG_QUIT);
        return UI_FALSE;
    default:
        return UI_FALSE;
    }
}
