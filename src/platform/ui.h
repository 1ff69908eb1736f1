// ui.h -- the user-interface service: dialogs, message boxes, plain windows and drawing
//
// Windows are handles that are never reused, so a stale handle is refused instead of reaching
// a new window. Everything runs on the one thread that first calls the service.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Handles and parameters
typedef struct UiWindowTag* UiWindow;    // a top-level window, dialog or control; nullptr: none
typedef struct UiDcTag* UiDc;            // a drawing context of a window
typedef struct UiPaletteTag* UiPalette;  // a logical palette
typedef struct UiCursorTag* UiCursor;
typedef struct UiIconTag* UiIcon;
typedef uintptr_t UiWParam;  // first message parameter
typedef intptr_t UiLParam;   // second message parameter
typedef intptr_t UiResult;   // result of a window or dialog procedure

// Dialog procedure: returns nonzero when it handled the message (TRUE), zero otherwise.
typedef UiResult (*UiDialogProc)(UiWindow dialog, unsigned message, UiWParam wparam, UiLParam lparam);
// Window procedure of a plain window or a control; unhandled messages go to ui_def_window_proc
// (plain windows) or to the procedure it replaced (subclassed controls).
typedef UiResult (*UiWindowProc)(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam);

constexpr int UI_TRUE = 1;
constexpr int UI_FALSE = 0;

inline unsigned ui_loword(uintptr_t v)
{
    return static_cast<unsigned>(v & 0xFFFF);
}
inline unsigned ui_hiword(uintptr_t v)
{
    return static_cast<unsigned>((v >> 16) & 0xFFFF);
}
inline UiLParam ui_makelparam(unsigned lo, unsigned hi)
{
    return static_cast<UiLParam>((lo & 0xFFFF) | ((hi & 0xFFFFu) << 16));
}

// ---------------------------------------------------------------------------------------------
// Messages, with the numbers the system's code expects
constexpr unsigned WM_NULL = 0x0000;
constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_ACTIVATE = 0x0006;
constexpr unsigned WM_PAINT = 0x000F;
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_KEYDOWN = 0x0100;
constexpr unsigned WM_KEYUP = 0x0101;
constexpr unsigned WM_SYSKEYDOWN = 0x0104;
constexpr unsigned WM_SYSKEYUP = 0x0105;
constexpr unsigned WM_INITDIALOG = 0x0110;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_MOUSEMOVE = 0x0200;
constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr unsigned WM_LBUTTONUP = 0x0202;
constexpr unsigned WM_RBUTTONDOWN = 0x0204;
constexpr unsigned WM_RBUTTONUP = 0x0205;
constexpr unsigned WM_QUERYNEWPALETTE = 0x030F;  // never sent: the display is true-colour
constexpr unsigned WM_PALETTECHANGED = 0x0311;   // never sent: the display is true-colour
constexpr unsigned WM_USER = 0x0400;

// Key flags of mouse messages (first parameter).
constexpr unsigned MK_LBUTTON = 0x0001;
constexpr unsigned MK_RBUTTON = 0x0002;
constexpr unsigned MK_SHIFT = 0x0004;
constexpr unsigned MK_CONTROL = 0x0008;
constexpr unsigned MK_MBUTTON = 0x0010;

// Second parameter of key messages: bit 29 is set when Alt is down.
constexpr UiLParam UI_KEY_ALT_BIT = 0x20000000;
// Key codes: letters and digits are their upper-case characters ('A', 'K', '0').
constexpr unsigned VK_BACK = 0x08;
constexpr unsigned VK_TAB = 0x09;
constexpr unsigned VK_RETURN = 0x0D;
constexpr unsigned VK_ESCAPE = 0x1B;
constexpr unsigned VK_SHIFT = 0x10;
constexpr unsigned VK_CONTROL = 0x11;
constexpr unsigned VK_MENU = 0x12;  // the Alt key
constexpr unsigned VK_SPACE = 0x20;
constexpr unsigned VK_LEFT = 0x25;
constexpr unsigned VK_UP = 0x26;
constexpr unsigned VK_RIGHT = 0x27;
constexpr unsigned VK_DOWN = 0x28;
constexpr unsigned VK_F1 = 0x70;  // VK_F1 + n - 1 is the key Fn, for n up to 12
constexpr unsigned VK_F10 = 0x79;

// Low word of WM_ACTIVATE's first parameter.
constexpr unsigned WA_INACTIVE = 0;
constexpr unsigned WA_ACTIVE = 1;
constexpr unsigned WA_CLICKACTIVE = 2;

// Command ids and message-box results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// Notification code in the high word of WM_COMMAND's first parameter for a button press.
constexpr unsigned BN_CLICKED = 0;

// Message-box styles: buttons in the low nibble, icon in the next.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_ICONINFORMATION = 0x40;

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOW = 5;

// ui_set_window_pos: insert-after values and flags.
#define HWND_TOP (static_cast<UiWindow>(nullptr))
constexpr unsigned SWP_NOSIZE = 0x0001;
constexpr unsigned SWP_NOMOVE = 0x0002;
constexpr unsigned SWP_NOZORDER = 0x0004;
constexpr unsigned SWP_NOACTIVATE = 0x0010;
constexpr unsigned SWP_SHOWWINDOW = 0x0040;
constexpr unsigned SWP_HIDEWINDOW = 0x0080;

// Window styles (templates and ui_create_window).
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr uint32_t DS_MODALFRAME = 0x80;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Button styles.
constexpr uint32_t BS_PUSHBUTTON = 0x0000;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
constexpr uint32_t BS_CENTER = 0x0300;
constexpr uint32_t BS_MULTILINE = 0x2000;
// Static styles.
constexpr uint32_t SS_LEFT = 0x0000;
constexpr uint32_t SS_CENTER = 0x0001;
constexpr uint32_t SS_BLACKFRAME = 0x0007;
constexpr uint32_t SS_SUNKEN = 0x1000;

// Window-class styles.
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_DBLCLKS = 0x0008;

// Control classes of dialog templates.
constexpr const char* UI_CLASS_BUTTON = "button";
constexpr const char* UI_CLASS_STATIC = "static";
constexpr const char* UI_CLASS_PROGRESS = "msctls_progress32";

// Progress-bar messages (ui_send_message / ui_send_dialog_item_message).
constexpr unsigned PBM_SETRANGE = WM_USER + 1;  // second parameter: low 16 bits min, high max
constexpr unsigned PBM_SETPOS = WM_USER + 2;    // first parameter: position; returns the previous
constexpr unsigned PBM_DELTAPOS = WM_USER + 3;  // first parameter: increment
constexpr unsigned PBM_SETSTEP = WM_USER + 4;   // first parameter: step; returns the previous
constexpr unsigned PBM_STEPIT = WM_USER + 5;    // advances by the step, wrapping past the maximum
constexpr unsigned PBM_GETPOS = WM_USER + 8;

// System colours (ui_get_sys_color; a class background is the index + 1).
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_BTNFACE = 15;

// Colours are 0x00BBGGRR.
typedef uint32_t UiColor;
inline UiColor ui_rgb(unsigned r, unsigned g, unsigned b)
{
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// Stock cursor and icon ids.
constexpr int IDC_ARROW = 32512;
constexpr int IDI_APPLICATION = 32512;

// ---------------------------------------------------------------------------------------------
// Records
struct UiRect {  // right and bottom lie one past the last pixel
    int left, top, right, bottom;
};

struct UiPoint {
    int x, y;
};

struct UiMsg {
    UiWindow window;  // nullptr for a thread message (WM_QUIT)
    unsigned message;
    UiWParam wparam;
    UiLParam lparam;
    uint32_t time;  // milliseconds, as the platform clock
};

struct UiPaint {
    UiDc dc;
    int erase;  // nonzero when the background was erased for this paint
    UiRect rc_paint;
};

// A control of a dialog template; positions and sizes in dialog units.
struct UiDialogItem {
    const char* class_name;  // UI_CLASS_BUTTON, UI_CLASS_STATIC or UI_CLASS_PROGRESS
    const char* text;
    int id;  // -1 for a control nobody addresses
    int x, y, cx, cy;
    uint32_t style;  // WS_VISIBLE, WS_TABSTOP, BS_..., SS_...
};

// A dialog template: the resource of a dialog. Controls in template order, which is also the
// tab order.
struct UiDialogTemplate {
    const char* caption;
    int x, y, cx, cy;       // dialog units
    const char* font_name;  // shown with the host's sans-serif face
    int font_points;
    uint32_t style;  // WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME ...
    const UiDialogItem* items;
    int item_count;
};

struct UiWindowClass {
    uint32_t style;  // CS_...
    UiWindowProc proc;
    int class_extra, window_extra;
    void* instance;
    UiIcon icon;
    UiCursor cursor;
    int background;  // system colour index + 1, or 0 for none
    const char* menu_name;
    const char* class_name;
};

// An 8-bit device-independent picture's header, as stored in a resource (40 bytes, little-endian)
struct UiBitmapInfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;  // positive: rows stored bottom-up
    uint16_t planes;
    uint16_t bit_count;
    uint32_t compression;
    uint32_t size_image;
    int32_t x_pels_per_meter;
    int32_t y_pels_per_meter;
    uint32_t clr_used;
    uint32_t clr_important;
};
static_assert(sizeof(UiBitmapInfoHeader) == 40, "the resource layout is 40 bytes");

struct UiRgbQuad {  // a colour-table entry, as stored
    uint8_t blue, green, red, reserved;
};

struct UiPaletteEntry {
    uint8_t red, green, blue, flags;
};

constexpr unsigned DIB_RGB_COLORS = 0;
constexpr uint32_t SRCCOPY = 0x00CC0020;

// ---------------------------------------------------------------------------------------------
// General
// The error number of the last failed call of this service (0 when none failed).
uint32_t ui_last_error();
// Error numbers this service reports.
constexpr uint32_t UI_ERROR_INVALID_WINDOW = 1400;  // a handle that names no window
constexpr uint32_t UI_ERROR_CLASS_MISSING = 1407;
constexpr uint32_t UI_ERROR_CLASS_EXISTS = 1410;
constexpr uint32_t UI_ERROR_NO_DISPLAY = 1459;  // the display could not be opened
constexpr uint32_t UI_ERROR_INVALID_PARAMETER = 87;

// Opens the display (done on first use as well). False when there is none.
bool ui_open_display();
// Makes the common controls (the progress bar) available; they always are, so this only opens
// the display.
void ui_init_common_controls();

// ---------------------------------------------------------------------------------------------
// Dialogs
// Runs a modal dialog from a template: creates it hidden, sends WM_INITDIALOG with init_param,
// shows it unless it already ended, and dispatches until ui_end_dialog. Returns the value given
// to ui_end_dialog, or -1 when the dialog could not be created. owner is disabled meanwhile.
intptr_t ui_dialog_box(const UiDialogTemplate* tpl, UiWindow owner, UiDialogProc proc, UiLParam init_param);
// Marks a dialog to end with a result; it closes when its procedure returns. A dialog already
// marked keeps its first result.
bool ui_end_dialog(UiWindow dialog, intptr_t result);
UiWindow ui_dialog_item(UiWindow dialog, int id);
bool ui_set_dialog_item_text(UiWindow dialog, int id, const char* text);
UiResult ui_send_dialog_item_message(UiWindow dialog, int id, unsigned message, UiWParam wparam, UiLParam lparam);

// ---------------------------------------------------------------------------------------------
// Message boxes
// Shows a modal box with the text, the caption (nullptr: "Error"), the icon and buttons of
// style, centred over a visible owner or else on the desktop. Returns IDOK, IDCANCEL, IDYES or
// IDNO; 0 when no box could be shown.
int ui_message_box(UiWindow owner, const char* text, const char* caption, unsigned style);

// ---------------------------------------------------------------------------------------------
// Folder chooser
// Asks the user for a folder with the desktop's own chooser, opened in start_folder (a host
// path; null or empty: the chooser's own choice). True with the chosen host path in folder;
// false when the user cancelled, there is no display, or the path does not fit in size.
bool ui_choose_folder(const char* title, const char* start_folder, char* folder, size_t size);

// ---------------------------------------------------------------------------------------------
// Any window
bool ui_is_window(UiWindow window);
bool ui_show_window(UiWindow window, int show_command);  // returns whether it was visible
bool ui_is_window_visible(UiWindow window);
bool ui_enable_window(UiWindow window, bool enable);  // returns whether it was disabled
bool ui_is_window_enabled(UiWindow window);
bool ui_set_window_text(UiWindow window, const char* text);
// Copies the text, cut to fit, always terminated; returns its length.
int ui_get_window_text(UiWindow window, char* text, int size);
UiWindow ui_set_focus(UiWindow window);  // returns the previous focus window
UiWindow ui_get_focus();
// Raises and focuses another process's shown top-level window whose title is one of the count
// titles (through the window manager when one runs). False when there is none, or no display.
bool ui_raise_other_window(const char* const* titles, int count);
UiWindow ui_desktop_window();
// Screen rectangle of a window (for a control: in screen coordinates too).
bool ui_get_window_rect(UiWindow window, UiRect* rect);
// Client rectangle: left and top 0, right and bottom the client size.
bool ui_get_client_rect(UiWindow window, UiRect* rect);
bool ui_set_window_pos(UiWindow window, UiWindow insert_after, int x, int y, int cx, int cy, unsigned flags);
// Marks (part of) the client area for repainting; erase clears what was drawn on it.
bool ui_invalidate_rect(UiWindow window, const UiRect* rect, bool erase);
// Repaints what is marked at once.
bool ui_update_window(UiWindow window);
// Sends a message to a window's procedure (progress bars answer the PBM_ messages) and returns
// its result.
UiResult ui_send_message(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam);

// ---------------------------------------------------------------------------------------------
// Window procedures and subclassing
// The procedure that a control or plain window now has (never null for a live window).
UiWindowProc ui_get_window_proc(UiWindow window);
// Replaces it; returns the previous one, or nullptr when the window is not valid.
UiWindowProc ui_set_window_proc(UiWindow window, UiWindowProc proc);
UiResult ui_call_window_proc(UiWindowProc proc, UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam);

// ---------------------------------------------------------------------------------------------
// Plain windows and the message queue
UiIcon ui_load_icon(int id);      // IDI_APPLICATION
UiCursor ui_load_cursor(int id);  // IDC_ARROW
UiCursor ui_set_cursor(UiCursor cursor);
// Registers a class; returns a nonzero atom, or 0 when the name is taken or the class invalid.
unsigned ui_register_class(const UiWindowClass* window_class);
bool ui_unregister_class(const char* class_name);
// Creates a top-level window of a registered class; x, y, cx, cy is the outer rectangle. Sends
// no message before it returns. nullptr when the class is unknown or no display is available.
UiWindow ui_create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int x, int y,
                          int cx, int cy, UiWindow parent, void* instance, void* param);
// Sends WM_DESTROY, then removes the window. False for a window already gone.
bool ui_destroy_window(UiWindow window);
// Default handling: WM_CLOSE destroys the window; everything else returns 0.
UiResult ui_def_window_proc(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam);
// Looks for a message (of window, or of any window for nullptr) without waiting; with remove,
// takes it from the queue. Returns whether there was one.
bool ui_peek_message(UiMsg* msg, UiWindow window, bool remove);
// Waits for the next message and takes it; returns false for WM_QUIT, true otherwise.
bool ui_get_message(UiMsg* msg, UiWindow window);
// Waits at most timeout_ms for a message to arrive, or for a descriptor the host watches (the
// session bus's) to be served; true when either happened.
bool ui_wait_message(unsigned timeout_ms);
bool ui_translate_message(const UiMsg* msg);
UiResult ui_dispatch_message(const UiMsg* msg);
bool ui_post_message(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam);
void ui_post_quit_message(int exit_code);

// ---------------------------------------------------------------------------------------------
// Drawing
// A drawing context of a window; it stays valid until ui_release_dc or the window's end.
UiDc ui_get_dc(UiWindow window);
bool ui_release_dc(UiWindow window, UiDc dc);
UiDc ui_begin_paint(UiWindow window, UiPaint* paint);
bool ui_end_paint(UiWindow window, const UiPaint* paint);
UiColor ui_get_sys_color(int index);
UiColor ui_set_text_color(UiDc dc, UiColor color);  // returns the previous colour
UiColor ui_set_bk_color(UiDc dc, UiColor color);    // returns the previous colour
// Draws length characters at x, y (pixels, client area) in the text colour over a box of the
// background colour. The text stays until something is drawn over it or the area is erased.
bool ui_text_out(UiDc dc, int x, int y, const char* text, int length);
// Palettes: the display is true-colour, so realising changes no entries.
UiPalette ui_create_palette(const UiPaletteEntry* entries, int count);
UiPalette ui_select_palette(UiDc dc, UiPalette palette, bool force_background);
unsigned ui_realize_palette(UiDc dc);
bool ui_update_colors(UiDc dc);
// Draws (part of) an 8-bit picture with its colour table (DIB_RGB_COLORS, SRCCOPY) stretched to
// the destination rectangle. Inside a control's WM_PAINT the drawing lands on the control;
// returns the number of rows drawn, 0 on failure.
int ui_stretch_dib_bits(UiDc dc, int dst_x, int dst_y, int dst_w, int dst_h, int src_x, int src_y, int src_w, int src_h,
                        const void* bits, const UiBitmapInfoHeader* info, unsigned usage, uint32_t rop);
