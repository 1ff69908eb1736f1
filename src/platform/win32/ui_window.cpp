// ui_window.cpp -- windows, classes, procedures and the message queue of the Win32 API
//
// The service's records and constants have the system's own layouts and values, so each call
// is the function of the same name. Procedures are handed to the system as they are: on x86-64
// there is one calling convention, and the parameter types have the same sizes. Positions and
// sizes are the system's own (96-dpi) coordinates, scaled on the way to the screen and back.
#include "platform/ui.h"

#include "platform/common/ui_scale.h"
#include "platform/win32/windows_host.h"

#include <commctrl.h>

// These sizes let UiRect pointers be cast straight to RECT pointers in the rectangle calls, and
// let message parameters pass to the system without conversion.
static_assert(sizeof(UiRect) == sizeof(RECT), "a rectangle of the service is a RECT");
static_assert(sizeof(UiWParam) == sizeof(WPARAM) && sizeof(UiLParam) == sizeof(LPARAM), "message parameters");

namespace {

HWND hwnd(UiWindow window)
{
    return reinterpret_cast<HWND>(window);
}

UiWindow ui_window(HWND window)
{
    return reinterpret_cast<UiWindow>(window);
}

// The round trip through uintptr_t converts between the two function-pointer types; ui_proc does
// the reverse for the LONG_PTR values read from GWLP_WNDPROC.
WNDPROC host_proc(UiWindowProc proc)
{
    return reinterpret_cast<WNDPROC>(reinterpret_cast<uintptr_t>(proc));
}

UiWindowProc ui_proc(LONG_PTR proc)
{
    return reinterpret_cast<UiWindowProc>(static_cast<uintptr_t>(proc));
}

// Every class and window of the service belongs to the program's own module, whatever instance
// the caller names (the programs name a marker of their own, not a module).
HINSTANCE ui_instance()
{
    return GetModuleHandleA(nullptr);
}

// The cursor point is dropped because UiMsg has no field for it; host_msg fills it in again when
// the message goes back to the system.
void ui_msg_from_host(const MSG& host, UiMsg* msg)
{
    msg->window = ui_window(host.hwnd);
    msg->message = host.message;
    msg->wparam = host.wParam;
    msg->lparam = host.lParam;
    msg->time = host.time;
}

// A rectangle of the screen in the system's coordinates.
void ui_unscale_rect(UiRect* rect)
{
    // Each edge is divided by the scale and rounded with lround. For example, at scale 1.5 a left
    // edge at pixel 300 becomes 200.
    rect->left = ui_unscale_px(rect->left);
    rect->top = ui_unscale_px(rect->top);
    rect->right = ui_unscale_px(rect->right);
    rect->bottom = ui_unscale_px(rect->bottom);
}

int ui_scale_unless_default(int value)
{
    // CW_USEDEFAULT is a marker, not a coordinate; scaling it would turn it into an ordinary
    // position or size.
    return value == CW_USEDEFAULT ? value : ui_scale_px(value);
}

MSG host_msg(const UiMsg* msg)
{
    MSG host{};
    host.hwnd = hwnd(msg->window);
    host.message = msg->message;
    host.wParam = msg->wparam;
    host.lParam = msg->lparam;
    host.time = msg->time;
    // The point is the cursor position of the last message read, taken when the MSG is rebuilt.
    // The casts to short keep negative coordinates, as on monitors left of or above the primary
    // one.
    DWORD at = GetMessagePos();
    host.pt.x = static_cast<short>(LOWORD(at));
    host.pt.y = static_cast<short>(HIWORD(at));
    return host;
}

}  // namespace

uint32_t ui_last_error()
{
    return GetLastError();
}

bool ui_open_display()
{
    return GetDesktopWindow() != nullptr;
}

void ui_init_common_controls()
{
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
}

bool ui_is_window(UiWindow window)
{
    return IsWindow(hwnd(window)) != 0;
}

bool ui_show_window(UiWindow window, int show_command)
{
    return ShowWindow(hwnd(window), show_command) != 0;
}

bool ui_is_window_visible(UiWindow window)
{
    return IsWindowVisible(hwnd(window)) != 0;
}

bool ui_enable_window(UiWindow window, bool enable)
{
    return EnableWindow(hwnd(window), enable ? TRUE : FALSE) != 0;
}

bool ui_is_window_enabled(UiWindow window)
{
    return IsWindowEnabled(hwnd(window)) != 0;
}

bool ui_set_window_text(UiWindow window, const char* text)
{
    return SetWindowTextA(hwnd(window), text) != 0;
}

int ui_get_window_text(UiWindow window, char* text, int size)
{
    // This writes a terminator first, so that text holds an empty string even when GetWindowTextA
    // writes nothing.
    if (size > 0)
        text[0] = '\0';
    return GetWindowTextA(hwnd(window), text, size);
}

UiWindow ui_set_focus(UiWindow window)
{
    return ui_window(SetFocus(hwnd(window)));
}

UiWindow ui_get_focus()
{
    return ui_window(GetFocus());
}

bool ui_raise_other_window(const char* const* titles, int count)
{
    // Titles are tried in order. The first window with that title which is visible and belongs to
    // another process is restored if it is minimized, then brought forward. If FindWindowA finds
    // nothing, pid stays 0 and the !found test skips that title.
    for (int i = 0; i < count; i++) {
        HWND found = FindWindowA(nullptr, titles[i]);
        DWORD pid = 0;
        GetWindowThreadProcessId(found, &pid);
        if (!found || pid == GetCurrentProcessId() || !IsWindowVisible(found))
            continue;
        if (IsIconic(found))
            ShowWindow(found, SW_RESTORE);
        SetForegroundWindow(found);
        return true;
    }
    return false;
}

UiWindow ui_desktop_window()
{
    return ui_window(GetDesktopWindow());
}

bool ui_get_window_rect(UiWindow window, UiRect* rect)
{
    // On success the screen rectangle is unscaled into the system's coordinates. On failure it is
    // left as GetWindowRect left it.
    if (!GetWindowRect(hwnd(window), reinterpret_cast<RECT*>(rect)))
        return false;
    ui_unscale_rect(rect);
    return true;
}

bool ui_get_client_rect(UiWindow window, UiRect* rect)
{
    // The client rectangle's left and top are 0; unscaling brings right and bottom to the system's
    // coordinates.
    if (!GetClientRect(hwnd(window), reinterpret_cast<RECT*>(rect)))
        return false;
    ui_unscale_rect(rect);
    return true;
}

bool ui_set_window_pos(UiWindow window, UiWindow insert_after, int x, int y, int cx, int cy, unsigned flags)
{
    // All four values are scaled, even those that flags such as SWP_NOSIZE tell the system to
    // ignore.
    return SetWindowPos(hwnd(window), hwnd(insert_after), ui_scale_px(x), ui_scale_px(y), ui_scale_px(cx),
                        ui_scale_px(cy), flags) != 0;
}

bool ui_invalidate_rect(UiWindow window, const UiRect* rect, bool erase)
{
    return InvalidateRect(hwnd(window), reinterpret_cast<const RECT*>(rect), erase ? TRUE : FALSE) != 0;
}

bool ui_update_window(UiWindow window)
{
    return UpdateWindow(hwnd(window)) != 0;
}

UiResult ui_send_message(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam)
{
    return SendMessageA(hwnd(window), message, wparam, lparam);
}

UiWindowProc ui_get_window_proc(UiWindow window)
{
    return ui_proc(GetWindowLongPtrA(hwnd(window), GWLP_WNDPROC));
}

UiWindowProc ui_set_window_proc(UiWindow window, UiWindowProc proc)
{
    return ui_proc(
        SetWindowLongPtrA(hwnd(window), GWLP_WNDPROC, static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(proc))));
}

UiResult ui_call_window_proc(UiWindowProc proc, UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam)
{
    return CallWindowProcA(host_proc(proc), hwnd(window), message, wparam, lparam);
}

UiIcon ui_load_icon(int id)
{
    return reinterpret_cast<UiIcon>(LoadIconA(nullptr, MAKEINTRESOURCEA(id)));
}

UiCursor ui_load_cursor(int id)
{
    return reinterpret_cast<UiCursor>(LoadCursorA(nullptr, MAKEINTRESOURCEA(id)));
}

UiCursor ui_set_cursor(UiCursor cursor)
{
    return reinterpret_cast<UiCursor>(SetCursor(reinterpret_cast<HCURSOR>(cursor)));
}

// The instance is always the program's module, whatever the caller intends. background is an
// integer widened to the size of a brush handle. The result is the class atom, or 0 on failure.
unsigned ui_register_class(const UiWindowClass* window_class)
{
    WNDCLASSA wc{};
    wc.style = window_class->style;
    wc.lpfnWndProc = host_proc(window_class->proc);
    wc.cbClsExtra = window_class->class_extra;
    wc.cbWndExtra = window_class->window_extra;
    wc.hInstance = ui_instance();
    wc.hIcon = reinterpret_cast<HICON>(window_class->icon);
    wc.hCursor = reinterpret_cast<HCURSOR>(window_class->cursor);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(window_class->background));
    wc.lpszMenuName = window_class->menu_name;
    wc.lpszClassName = window_class->class_name;
    return RegisterClassA(&wc);
}

bool ui_unregister_class(const char* class_name)
{
    return UnregisterClassA(class_name, GetModuleHandleA(nullptr)) != 0;
}

// A top-level window's size is its client area's, as on Linux: the frame comes around it, so that
// what the system's code draws at its own coordinates is all there whatever the frame's size.
UiWindow ui_create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int x, int y,
                          int cx, int cy, UiWindow parent, void* /*instance*/, void* param)
{
    // Values are scaled before the frame is added, so the frame keeps its real pixel size instead
    // of being scaled with the contents.
    x = ui_scale_unless_default(x);
    y = ui_scale_unless_default(y);
    cx = ui_scale_unless_default(cx);
    cy = ui_scale_unless_default(cy);
    // Child windows and default sizes are passed on as they are. For a top-level window the client
    // size grows by the frame: for example, a cx of 640 at scale 1.5 gives a client area 960
    // pixels wide, plus the border widths. If AdjustWindowRectEx fails, the bare client size is
    // used.
    if (!(style & WS_CHILD) && cx != CW_USEDEFAULT && cy != CW_USEDEFAULT) {
        RECT outer{0, 0, cx, cy};
        if (AdjustWindowRectEx(&outer, style, FALSE, ex_style)) {
            cx = outer.right - outer.left;
            cy = outer.bottom - outer.top;
        }
    }
    return ui_window(
        CreateWindowExA(ex_style, class_name, title, style, x, y, cx, cy, hwnd(parent), nullptr, ui_instance(), param));
}

bool ui_destroy_window(UiWindow window)
{
    return DestroyWindow(hwnd(window)) != 0;
}

UiResult ui_def_window_proc(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam)
{
    return DefWindowProcA(hwnd(window), message, wparam, lparam);
}

bool ui_peek_message(UiMsg* msg, UiWindow window, bool remove)
{
    MSG host;
    // The 0, 0 range takes messages of any kind; a null window takes those of every window of the
    // thread.
    if (!PeekMessageA(&host, hwnd(window), 0, 0, remove ? PM_REMOVE : PM_NOREMOVE))
        return false;
    ui_msg_from_host(host, msg);
    return true;
}

bool ui_get_message(UiMsg* msg, UiWindow window)
{
    MSG host;
    // GetMessageA returns -1 on error, and then msg is left untouched and the result is false. On
    // WM_QUIT it returns 0, which fills msg and also returns false, so the caller can still read
    // the exit code from wparam.
    BOOL got = GetMessageA(&host, hwnd(window), 0, 0);
    if (got < 0)
        return false;
    ui_msg_from_host(host, msg);
    return got != 0;
}

bool ui_wait_message(unsigned timeout_ms)
{
    // Input already in the queue counts too, not only what arrives from now on.
    return MsgWaitForMultipleObjectsEx(0, nullptr, timeout_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
}

bool ui_translate_message(const UiMsg* msg)
{
    // A fresh MSG is built for each call, with the current message position as its point.
    MSG host = host_msg(msg);
    return TranslateMessage(&host) != 0;
}

UiResult ui_dispatch_message(const UiMsg* msg)
{
    MSG host = host_msg(msg);
    return DispatchMessageA(&host);
}

bool ui_post_message(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam)
{
    return PostMessageA(hwnd(window), message, wparam, lparam) != 0;
}

void ui_post_quit_message(int exit_code)
{
    PostQuitMessage(exit_code);
}
