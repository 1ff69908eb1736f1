// dialog.cpp -- the main dialog: its template, its procedure, centring and the message box
#include "packinst/installer.h"

#include "platform/ui.h"

#include <cstdio>

// Frame style: a visible, sunken black frame with a border. HIDDEN_FRAME is the same without
// WS_VISIBLE, so the progress group's frame starts hidden.
static const uint32_t FRAME = WS_VISIBLE | SS_BLACKFRAME | SS_SUNKEN | WS_BORDER;
static const uint32_t HIDDEN_FRAME = SS_BLACKFRAME | SS_SUNKEN | WS_BORDER;
static const uint32_t DOC_BUTTON = WS_VISIBLE | BS_PUSHBUTTON | BS_MULTILINE | BS_CENTER | WS_TABSTOP;

// Template order is the tab order.
static const UiDialogItem mainDialogItems[] = {
    {UI_CLASS_STATIC, "", IDC_PICTURE, 5, 5, 155, 196, FRAME},
    {UI_CLASS_STATIC, "", -1, 165, 5, 125, 65, FRAME},
    {UI_CLASS_BUTTON, "Install CV2: Tessaline 2", IDC_INSTALL, 170, 10, 115, 55,
     WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {UI_CLASS_STATIC, "", -1, 165, 75, 125, 55, FRAME},
    {UI_CLASS_BUTTON, "   View\nHelp File", IDC_VIEW_HELP, 170, 80, 115, 20, DOC_BUTTON},
    {UI_CLASS_BUTTON, "Credits", IDC_CREDITS, 170, 105, 115, 19, DOC_BUTTON},
    {UI_CLASS_STATIC, "", IDC_INSTALL_FRAME, 165, 134, 125, 46, HIDDEN_FRAME},
    {UI_CLASS_STATIC, "", IDC_INSTALL_TITLE, 170, 139, 115, 8, SS_LEFT | WS_GROUP},
    {UI_CLASS_STATIC, "", IDC_INSTALL_FILE, 170, 149, 115, 8, SS_LEFT | WS_GROUP},
    {UI_CLASS_PROGRESS, "Progress1", IDC_INSTALL_BAR, 170, 160, 115, 15, WS_BORDER},
    {UI_CLASS_BUTTON, "Quit", IDCANCEL, 248, 185, 42, 14, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP},
};

// Caption, position 0,0, a size of 297 by 207 dialog units, and the font. The item count is
// computed from the array, so adding an item to mainDialogItems needs no other change.
const UiDialogTemplate mainDialogTemplate = {
    "CVMS: Tessaline 2 Installer",
    0,
    0,
    297,
    207,
    "MS Sans Serif",
    8,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    mainDialogItems,
    (int)(sizeof mainDialogItems / sizeof mainDialogItems[0]),
};

// Every message goes through installerState.messageBox, owned by the main dialog, and its result
// is returned to the caller.
int showMessage(const char* text, const char* caption, unsigned style)
{
    return installerState.messageBox(installerState.ownerWindow, text, caption, style);
}

void centerWindow(UiWindow window)
{
    char text[INSTALLER_MESSAGE_SIZE];
    UiRect desk, rect;
    // If either rectangle cannot be read, the last error is shown and the window stays where it
    // is.
    if (!ui_get_window_rect(ui_desktop_window(), &desk) || !ui_get_window_rect(window, &rect)) {
        snprintf(text, sizeof text, "!getwindowpos, %d", (int)ui_last_error());
        installerState.messageBox(window, text, "Error!", MB_OK);
        return;
    }
    // One more than the extent: the window grows by a pixel each way, as it always has.
    int w = rect.right - rect.left + 1;
    int h = rect.bottom - rect.top + 1;
    // Half of the space left over once the window's width is taken from the desktop's. For a
    // desktop 0..1024 and a window 0..400, w is 401 and x is (1024 - 401 + 1) >> 1 = 312.
    int x = (desk.right - w - desk.left + 1) >> 1;
    int y = (desk.bottom - h - desk.top + 1) >> 1;
    if (!ui_set_window_pos(window, HWND_TOP, x, y, w, h, 0)) {
        snprintf(text, sizeof text, "!setwindowpos, %d", (int)ui_last_error());
        installerState.messageBox(window, text, "Error!", MB_OK);
    }
}

// Returns UI_TRUE for the four ids it handles and UI_FALSE for any other, so the dialog manager
// treats those as unhandled. The result of installPack is not used.
static UiResult onCommand(UiWindow dialog, unsigned id)
{
    switch (id) {
    case IDCANCEL:
        ui_end_dialog(dialog, 0);
        return UI_TRUE;
    case IDC_INSTALL:
        installPack();
        return UI_TRUE;
    case IDC_VIEW_HELP:
        viewDocument("install.doc");
        return UI_TRUE;
    case IDC_CREDITS:
        viewDocument("credits.txt");
        return UI_TRUE;
    default:
        return UI_FALSE;
    }
}

static void onPaletteChanged(UiWindow dialog, UiWindow changer)
{
    UiWindow picture = installerState.pictureControl;
    // The dialog or the picture control made the palette change itself, so there is nothing to
    // remap.
    if (changer == dialog || changer == picture)
        return;
    UiDc dc = ui_get_dc(picture);
    if (!dc)
        return;
    ui_select_palette(dc, installerState.palette, false);
    // Colours are remapped only when realizing the palette changed some entries.
    if (ui_realize_palette(dc) != 0)
        ui_update_colors(dc);
    ui_release_dc(picture, dc);
}

UiResult dialogProc(UiWindow dialog, unsigned message, UiWParam wparam, UiLParam lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        // The dialog stays hidden while the picture loads and the window is centred. It is shown
        // again even when initInstaller fails and the end of the dialog has been requested.
        ui_show_window(dialog, SW_HIDE);
        loadPicture(dialog);
        centerWindow(dialog);
        if (!initInstaller(dialog))
            ui_end_dialog(dialog, 0);
        ui_show_window(dialog, SW_SHOW);
        return UI_TRUE;
    case WM_ACTIVATE:
        // A click activation repaints nothing; keyboard or program activation does.
        if (ui_loword(wparam) == WA_ACTIVE && reinterpret_cast<UiWindow>(lparam) != dialog) {
            ui_invalidate_rect(dialog, nullptr, false);
            ui_update_window(dialog);
        }
        return UI_TRUE;
    case WM_PAINT: {
        UiPaint paint;
        // Begin and end validate the update region, so WM_PAINT is not sent again; the controls
        // draw themselves.
        ui_begin_paint(dialog, &paint);
        ui_end_paint(dialog, &paint);
        ui_set_focus(dialog);
        return UI_TRUE;
    }
    case WM_COMMAND:
        return onCommand(dialog, ui_loword(wparam));
    case WM_QUERYNEWPALETTE:
        // The flag is set and the whole dialog is invalidated with its background erased.
        installerState.realizePending = true;
        ui_invalidate_rect(dialog, nullptr, true);
        return UI_FALSE;
    case WM_PALETTECHANGED:
        // wparam holds the window that changed the palette.
        onPaletteChanged(dialog, reinterpret_cast<UiWindow>(wparam));
        return UI_TRUE;
    default:
        return UI_FALSE;
    }
}
