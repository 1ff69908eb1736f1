// ui_dialog.cpp -- dialogs from in-memory templates, message boxes and the folder chooser
#include <cstring>
#include <string>
#include <vector>

#include "platform/common/ui_scale.h"
#include "platform/ui.h"
#include "platform/win32/ui_host.h"
#include "platform/win32/windows_host.h"

#include <objbase.h>
#include <shlobj.h>

namespace {

HWND hwnd(UiWindow window)
{
    return reinterpret_cast<HWND>(window);
}

// A dialog template as the system reads it from a resource: DLGTEMPLATE and its strings, then
// each DLGITEMTEMPLATE on a DWORD boundary with its class, text and creation data.
using TemplateBytes = std::vector<uint8_t>;

void tpl_word(TemplateBytes* out, uint16_t value)
{
    out->push_back(static_cast<uint8_t>(value & 0xFF));
    out->push_back(static_cast<uint8_t>(value >> 8));
}

void tpl_dword(TemplateBytes* out, uint32_t value)
{
    tpl_word(out, static_cast<uint16_t>(value & 0xFFFF));
    tpl_word(out, static_cast<uint16_t>(value >> 16));
}

// A text in the system's UTF-16, terminated.
void tpl_text(TemplateBytes* out, const char* value)
{
    const char* given = value ? value : "";
    int count = MultiByteToWideChar(CP_ACP, 0, given, -1, nullptr, 0);
    std::vector<wchar_t> wide(count > 0 ? count : 1, L'\0');
    if (count > 0)
        MultiByteToWideChar(CP_ACP, 0, given, -1, wide.data(), count);
    for (wchar_t c : wide)
        tpl_word(out, static_cast<uint16_t>(c));
}

void tpl_align(TemplateBytes* out)
{
    while (out->size() % 4 != 0)
        out->push_back(0);
}

// The template in DWORD-aligned memory, as the system wants it.
std::vector<DWORD> ui_build_template(const UiDialogTemplate* tpl)
{
    TemplateBytes w;
    bool font = tpl->font_name && *tpl->font_name;
    tpl_dword(&w, tpl->style | (font ? DS_SETFONT : 0));
    tpl_dword(&w, 0);  // extended style
    tpl_word(&w, static_cast<uint16_t>(tpl->item_count));
    tpl_word(&w, static_cast<uint16_t>(tpl->x));
    tpl_word(&w, static_cast<uint16_t>(tpl->y));
    tpl_word(&w, static_cast<uint16_t>(tpl->cx));
    tpl_word(&w, static_cast<uint16_t>(tpl->cy));
    tpl_word(&w, 0);  // no menu
    tpl_word(&w, 0);  // the system's dialog class
    tpl_text(&w, tpl->caption);
    if (font) {
        // The dialog manager sizes the font, and with it the dialog units, by the monitor's DPI:
        // a scale asked for beyond that grows the font by the rest.
        tpl_word(&w, static_cast<uint16_t>(ui_scale_by(tpl->font_points, ui_scale_beyond_dpi())));
        tpl_text(&w, tpl->font_name);
    }
    for (int i = 0; i < tpl->item_count; i++) {
        const UiDialogItem& item = tpl->items[i];
        tpl_align(&w);
        tpl_dword(&w, item.style | WS_CHILD);
        tpl_dword(&w, 0);  // extended style
        tpl_word(&w, static_cast<uint16_t>(item.x));
        tpl_word(&w, static_cast<uint16_t>(item.y));
        tpl_word(&w, static_cast<uint16_t>(item.cx));
        tpl_word(&w, static_cast<uint16_t>(item.cy));
        tpl_word(&w, static_cast<uint16_t>(item.id));  // -1 becomes 0xFFFF, the id of nobody's control
        tpl_text(&w, item.class_name);
        tpl_text(&w, item.text);
        tpl_word(&w, 0);  // no creation data
    }
    tpl_align(&w);
    std::vector<DWORD> aligned(w.size() / 4);
    memcpy(aligned.data(), w.data(), w.size());
    return aligned;
}

// ---- Layout at the scale ----
// The dialog manager lays a dialog out by the base units of its font at the monitor's DPI, which
// do not grow in step with the DPI (a font's average width is not linear in its size). As on
// Linux, the layout is that of 96 dpi, scaled: the controls are placed again before the dialog's
// own procedure sees WM_INITDIALOG.

struct UiDialogCall {
    const UiDialogTemplate* tpl;
    UiDialogProc proc;
    bool ended;  // ui_end_dialog was called: its first result stands
};

constexpr const char UI_DIALOG_CALL_PROP[] = "corvane.dialog";
// The dialog being created: its messages come before its window can carry the call.
thread_local UiDialogCall* ui_dialog_creating;

struct UiBaseUnits {
    int x, y;
};

// The base units of the dialog's font at 96 dpi, measured as the dialog manager measures them.
bool ui_base_units_96(const UiDialogTemplate* tpl, UiBaseUnits* base)
{
    if (!tpl->font_name || !*tpl->font_name)
        return false;
    HDC screen = GetDC(nullptr);
    if (!screen)
        return false;
    HFONT font = CreateFontA(-MulDiv(tpl->font_points, 96, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, tpl->font_name);
    HGDIOBJ before = font ? SelectObject(screen, font) : nullptr;
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    TEXTMETRICA metrics;
    SIZE extent;
    bool measured = font && GetTextMetricsA(screen, &metrics) &&
                    GetTextExtentPoint32A(screen, LETTERS, sizeof LETTERS - 1, &extent);
    if (measured) {
        base->x = (extent.cx / 26 + 1) / 2;
        base->y = metrics.tmHeight;
    }
    if (before)
        SelectObject(screen, before);
    if (font)
        DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return measured && base->x > 0 && base->y > 0;
}

void ui_lay_out_dialog(HWND dialog, const UiDialogTemplate* tpl)
{
    UiBaseUnits base;
    if (!ui_base_units_96(tpl, &base))
        return;
    double scale = ui_scale();
    // Rounded as the dialog manager rounds, so that at 96 dpi every pixel is where it puts it.
    auto x_px = [&](int units) { return ui_scale_by(MulDiv(units, base.x, 4), scale); };
    auto y_px = [&](int units) { return ui_scale_by(MulDiv(units, base.y, 8), scale); };
    // The controls come in the template's order.
    HWND control = GetWindow(dialog, GW_CHILD);
    for (int i = 0; i < tpl->item_count && control; i++, control = GetWindow(control, GW_HWNDNEXT)) {
        const UiDialogItem& item = tpl->items[i];
        SetWindowPos(control, nullptr, x_px(item.x), y_px(item.y), x_px(item.cx), y_px(item.cy),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT outer{0, 0, x_px(tpl->cx), y_px(tpl->cy)};
    if (AdjustWindowRectEx(&outer, GetWindowLongA(dialog, GWL_STYLE), FALSE, GetWindowLongA(dialog, GWL_EXSTYLE)))
        SetWindowPos(dialog, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK ui_dialog_host_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* call = static_cast<UiDialogCall*>(GetPropA(dialog, UI_DIALOG_CALL_PROP));
    if (!call) {
        // A message before WM_INITDIALOG (WM_SETFONT) belongs to the dialog being created.
        if (!(call = ui_dialog_creating))
            return FALSE;
        if (message == WM_INITDIALOG) {
            SetPropA(dialog, UI_DIALOG_CALL_PROP, call);
            ui_lay_out_dialog(dialog, call->tpl);
        }
    }
    if (message == WM_NCDESTROY)
        RemovePropA(dialog, UI_DIALOG_CALL_PROP);
    return call->proc(reinterpret_cast<UiWindow>(dialog), message, wparam, lparam);
}

std::string ui_chooser_start;

int CALLBACK ui_chooser_callback(HWND window, UINT message, LPARAM, LPARAM)
{
    if (message == BFFM_INITIALIZED && !ui_chooser_start.empty())
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(ui_chooser_start.c_str()));
    return 0;
}

}  // namespace

intptr_t ui_dialog_box(const UiDialogTemplate* tpl, UiWindow owner, UiDialogProc proc, UiLParam init_param)
{
    std::vector<DWORD> resource = ui_build_template(tpl);
    UiDialogCall call{tpl, proc, false};
    UiDialogCall* outer = ui_dialog_creating;
    ui_dialog_creating = &call;
    intptr_t result =
        DialogBoxIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<const DLGTEMPLATE*>(resource.data()),
                                hwnd(owner), ui_dialog_host_proc, init_param);
    ui_dialog_creating = outer;
    return result;
}

bool ui_end_dialog(UiWindow dialog, intptr_t result)
{
    // EndDialog itself keeps the last result given; the contract keeps the first.
    auto* call = static_cast<UiDialogCall*>(GetPropA(hwnd(dialog), UI_DIALOG_CALL_PROP));
    if (call && call->ended)
        return true;
    if (!EndDialog(hwnd(dialog), result))
        return false;
    if (call)
        call->ended = true;
    return true;
}

UiWindow ui_dialog_item(UiWindow dialog, int id)
{
    return reinterpret_cast<UiWindow>(GetDlgItem(hwnd(dialog), id));
}

bool ui_set_dialog_item_text(UiWindow dialog, int id, const char* text)
{
    return SetDlgItemTextA(hwnd(dialog), id, text) != 0;
}

UiResult ui_send_dialog_item_message(UiWindow dialog, int id, unsigned message, UiWParam wparam, UiLParam lparam)
{
    return SendDlgItemMessageA(hwnd(dialog), id, message, wparam, lparam);
}

int ui_message_box(UiWindow owner, const char* text, const char* caption, unsigned style)
{
    return MessageBoxA(hwnd(owner), text, caption ? caption : "Error", style);
}

bool ui_choose_folder(const char* title, const char* start_folder, char* folder, size_t size)
{
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ui_chooser_start = start_folder ? start_folder : "";
    char display[MAX_PATH];
    BROWSEINFOA info{};
    info.pszDisplayName = display;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = ui_chooser_callback;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
    char path[MAX_PATH];
    bool ok = chosen && SHGetPathFromIDListA(chosen, path) && strlen(path) < size;
    if (ok)
        memcpy(folder, path, strlen(path) + 1);
    if (chosen)
        CoTaskMemFree(chosen);
    if (SUCCEEDED(com))
        CoUninitialize();
    return ok;
}
