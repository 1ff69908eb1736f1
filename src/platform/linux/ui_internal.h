// ui_internal.h -- state that the user-interface service's files share (FLTK backend)
#pragma once

#include "platform/ui.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Fl_Widget;
class Fl_Window;

enum UiKind {
    UI_KIND_DESKTOP,
    UI_KIND_DIALOG,
    UI_KIND_PLAIN,  // a window of a registered class
    UI_KIND_BUTTON,
    UI_KIND_STATIC,
    UI_KIND_PROGRESS,
};

// One text drawn by ui_text_out; kept so that the window can be redrawn after exposure.
struct UiTextItem {
    int x, y, w, h;  // in the screen's pixels, as drawn
    std::string text;
    UiColor fg, bg;
};

// A drawing context: every window has exactly one.
struct UiDcState {
    UiColor text_color = 0;       // black
    UiColor bk_color = 0xFFFFFF;  // white
    UiPalette palette = nullptr;
};

struct UiWindowRec {
    uintptr_t handle = 0;
    UiKind kind = UI_KIND_PLAIN;
    Fl_Widget* widget = nullptr;  // Fl_Window for top-level kinds
    uintptr_t parent = 0;         // the dialog of a control
    int id = -1;
    uint32_t style = 0;
    UiWindowProc proc = nullptr;         // controls and plain windows
    UiDialogProc dialog_proc = nullptr;  // dialogs
    std::string text;
    UiDcState dc;
    bool destroying = false;

    // Dialogs.
    bool ended = false;
    intptr_t result = 0;
    bool paint_pending = false;

    // Plain windows.
    UiColor background = 0xC0C0C0;
    std::vector<UiTextItem> texts;
    bool erase_pending = false;

    // Controls: set while the control draws itself, so that a WM_PAINT handler draws on it.
    bool painting = false;
    int paint_x = 0, paint_y = 0;  // client origin in the window's coordinates
    int paint_w = 0, paint_h = 0;

    // Progress bars.
    int range_min = 0, range_max = 100, pos = 0, step = 10;
};

struct UiClassRec {
    std::string name;
    UiWindowClass wc;
};

struct UiState {
    std::map<uintptr_t, std::unique_ptr<UiWindowRec>> windows;
    uintptr_t next_handle = 0x100;  // handles are never reused
    uint32_t last_error = 0;
    bool display_open = false;
    double scale = 1.0;  // of every window, for high-density screens; read when the display opens
    std::vector<UiClassRec> classes;
    std::deque<UiMsg> queue;                                  // posted messages of plain windows
    std::vector<std::unique_ptr<UiPaletteEntry[]>> palettes;  // never deleted, as the callers expect
    UiCursor cursor = nullptr;
    bool watch_served = false;  // a watched descriptor's handler ran since the wait began
};

extern UiState ui_state;

// The record of a live window, or nullptr (and the last error set).
UiWindowRec* ui_rec(UiWindow window);
UiWindowRec* ui_rec_of_dc(UiDc dc);
UiWindowRec* ui_rec_of_widget(const Fl_Widget* widget);
UiWindow ui_handle(const UiWindowRec* rec);
UiWindowRec* ui_new_rec(UiKind kind);
// Removes a record and the records of its controls; the widgets are the caller's to delete.
void ui_forget(UiWindowRec* rec);
void ui_set_error(uint32_t error);
// Gives a shown top-level window the keyboard focus of the display.
void ui_take_input_focus(Fl_Window* window);
// Whether a window is on the screen (a control: it and its dialog).
bool ui_widget_shown(const UiWindowRec* rec);
uint32_t ui_now_ms();

// The procedure every control starts with: paints the control, answers PBM_ messages.
UiResult ui_control_proc(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam);
// Draws a control the way it looks without a replaced WM_PAINT handler.
void ui_draw_control_default(UiWindowRec* rec);
// Delivers WM_PAINT to dialogs whose surfaces were drawn since the last call; false when none was.
bool ui_deliver_dialog_paints();
// Draws what is damaged and delivers the WM_PAINT that calls for: done before a wait that only
// an event ends.
void ui_settle_paints();
// Sends a message to whatever procedure the window has.
UiResult ui_call(UiWindowRec* rec, unsigned message, UiWParam wparam, UiLParam lparam);
// Key code of the current FLTK key event, 0 when it has none.
unsigned ui_key_code(int fltk_key);
// MK_ flags of the current FLTK event.
unsigned ui_mouse_flags();
// Position of the current FLTK mouse event in the window, unscaled, as a message's second parameter.
UiLParam ui_mouse_position();
// Posts the message that the current FLTK input event of a plain window stands for: FLTK's
// handled result (0 for a key with no code), or -1 for an event that is not input.
int ui_translate_input(UiWindow window, int event);
// Pixel size of the text font of plain windows and the dialog font, at 96 dpi.
int ui_dialog_font_px(int points);
// Screen rectangle of a window in the screen's pixels (ui_get_window_rect gives it unscaled).
bool ui_window_rect_px(UiWindowRec* rec, UiRect* rect);
// Makes the bevelled frames of buttons and progress bars as wide as the scale makes a line.
void ui_frame_init();
// Widens a focused control's focus mark to the scaled line width (after the control drew it).
void ui_draw_wide_focus(Fl_Widget* widget);
// What a top-level window is to the window manager: the program's main window, placed by its
// frame, or a dialog (a message box too), with no boxes but close.
enum UiFrameKind {
    UI_FRAME_MAIN,
    UI_FRAME_DIALOG,
};
// Learns the program's class, draws its icon for the windows and starts answering the window
// manager's ping; once, when the display opens.
void ui_identity_init();
// Shows a top-level window carrying the program's identity and what it is (owner: the window a
// message box belongs to, or nullptr); the window style gives a main window's boxes.
void ui_identity_show(Fl_Window* window, UiFrameKind kind, uint32_t style, Fl_Window* owner);
// Writes again what FLTK writes over when the program resizes a shown window: the boxes and the
// placement by the frame.
void ui_identity_frame_hints(Fl_Window* window, UiFrameKind kind, uint32_t style);
// Width in pixels of the frame lines (border, sunken edge) around a static control's client area.
int ui_control_border_px(const UiWindowRec* rec);
