// ui_identity.cpp -- what tells the desktop whose windows these are and what each one is: the
// program's class and icon, its window group, a dialog's type and boxes, a main window's placement
// by its frame, and the answer to the window manager's ping
#include "platform/linux/ui_icon.h"
#include "platform/linux/ui_internal.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The window manager's reading of _MOTIF_WM_HINTS: which fields count, then the functions and
// the decorations that the window offers.
constexpr long MWM_HINTS_FUNCTIONS = 1, MWM_HINTS_DECORATIONS = 2;
constexpr long MWM_FUNC_RESIZE = 2, MWM_FUNC_MOVE = 4, MWM_FUNC_MINIMIZE = 8, MWM_FUNC_MAXIMIZE = 16,
               MWM_FUNC_CLOSE = 32;
constexpr long MWM_DECOR_BORDER = 2, MWM_DECOR_RESIZEH = 4, MWM_DECOR_TITLE = 8, MWM_DECOR_MENU = 16,
               MWM_DECOR_MINIMIZE = 32, MWM_DECOR_MAXIMIZE = 64;

// The size of the icon that WM_HINTS carries, for window managers that read no _NET_WM_ICON.
constexpr int HINTS_ICON_SIZE = 32;

struct UiIdentity {
    std::string res_name, res_class;  // WM_CLASS
    Window leader = None;             // the group's leader: never shown, it stands for the program
    Pixmap icon = None, icon_mask = None;
    std::vector<unsigned long> net_icon;  // _NET_WM_ICON: Xlib takes 32-bit items as longs
    Atom wm_protocols = None, wm_delete_window = None, net_wm_ping = None;
};

UiIdentity identity;

Atom atom(const char* name)
{
    return XInternAtom(fl_display, name, False);
}

// The pixels of one size of the icon (16, 32 or 48), or nullptr.
const uint32_t* icon_pixels(int size)
{
    for (size_t i = 0; i + 2 <= ui_icon_argb_items;) {
        auto w = static_cast<int>(ui_icon_argb[i]), h = static_cast<int>(ui_icon_argb[i + 1]);
        if (w == size && h == size)
            return &ui_icon_argb[i + 2];
        i += 2 + static_cast<size_t>(w) * static_cast<size_t>(h);
    }
    return nullptr;
}

// Places an 8-bit colour channel in a true-colour pixel under its mask.
unsigned long channel(uint32_t value, unsigned long mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!(mask & 1ul << shift))
        shift++;
    int bits = 0;
    while (shift + bits < 64 && (mask & 1ul << (shift + bits)))
        bits++;
    unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
    return (scaled << shift) & mask;
}

// The icon of WM_HINTS: a pixmap of the screen's own depth and a mask of its opaque pixels. Only a
// true-colour screen gets one; the desktops that show icons read _NET_WM_ICON anyway.
void make_hints_icon()
{
    const uint32_t* pixels = icon_pixels(HINTS_ICON_SIZE);
    Visual* visual = DefaultVisual(fl_display, fl_screen);
    if (!pixels || visual->c_class != TrueColor)
        return;
    const int size = HINTS_ICON_SIZE, depth = DefaultDepth(fl_display, fl_screen);
    Window root = RootWindow(fl_display, fl_screen);
    XImage* image =
        XCreateImage(fl_display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, size, size, 32, 0);
    if (!image)
        return;
    image->data = static_cast<char*>(calloc(static_cast<size_t>(image->bytes_per_line) * size, 1));
    if (!image->data) {
        XDestroyImage(image);
        return;
    }
    const size_t mask_row = (size + 7) / 8;
    std::vector<unsigned char> mask_bits(mask_row * size);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            uint32_t argb = pixels[y * size + x];
            XPutPixel(image, x, y,
                      channel(argb >> 16 & 0xFF, visual->red_mask) | channel(argb >> 8 & 0xFF, visual->green_mask) |
                          channel(argb & 0xFF, visual->blue_mask));
            if (argb >> 24 >= 0x80)
                mask_bits[static_cast<size_t>(y) * mask_row + x / 8] |= static_cast<unsigned char>(1 << (x % 8));
        }
    }
    identity.icon = XCreatePixmap(fl_display, root, size, size, static_cast<unsigned>(depth));
    GC gc = XCreateGC(fl_display, identity.icon, 0, nullptr);
    XPutImage(fl_display, identity.icon, gc, image, 0, 0, 0, 0, size, size);
    XFreeGC(fl_display, gc);
    XDestroyImage(image);  // frees the pixel data too
    identity.icon_mask =
        XCreateBitmapFromData(fl_display, root, reinterpret_cast<const char*>(mask_bits.data()), size, size);
}

// WM_HINTS of a window of the program: FLTK's, with the icon and the group added.
void set_wm_hints(Window xid)
{
    XWMHints* hints = XGetWMHints(fl_display, xid);
    XWMHints fresh = {};
    XWMHints* h = hints ? hints : &fresh;
    if (!hints) {
        h->flags = InputHint;
        h->input = True;
    }
    h->flags |= WindowGroupHint;
    h->window_group = identity.leader;
    if (identity.icon != None) {
        h->flags |= IconPixmapHint | IconMaskHint;
        h->icon_pixmap = identity.icon;
        h->icon_mask = identity.icon_mask;
    }
    XSetWMHints(fl_display, xid, h);
    if (hints)
        XFree(hints);
}

void set_class(Window xid)
{
    XClassHint hint;
    hint.res_name = const_cast<char*>(identity.res_name.c_str());
    hint.res_class = const_cast<char*>(identity.res_class.c_str());
    XSetClassHint(fl_display, xid, &hint);
}

// The window manager's ping (a WM_PROTOCOLS message) goes back to the root window as it came: the
// answer that this program's user interface still runs.
int answer_ping(void* event, void*)
{
    auto* xevent = static_cast<XEvent*>(event);
    if (xevent->type != ClientMessage || xevent->xclient.message_type != identity.wm_protocols ||
        static_cast<Atom>(xevent->xclient.data.l[0]) != identity.net_wm_ping)
        return 0;
    Window root = RootWindow(fl_display, fl_screen);
    if (xevent->xclient.window == root)
        return 1;  // an answer, not a question
    XEvent reply = *xevent;
    reply.xclient.window = root;
    XSendEvent(fl_display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
    XFlush(fl_display);
    return 1;
}

}  // namespace

void ui_identity_init()
{
    // The class is the program's name, as the desktop entry's StartupWMClass expects it:
    // "launchpad", "Launchpad".
    identity.res_name = program_invocation_short_name;
    identity.res_class = identity.res_name;
    if (!identity.res_class.empty())
        identity.res_class[0] = static_cast<char>(toupper(static_cast<unsigned char>(identity.res_class[0])));
    // FLTK's own windows (the folder chooser's, where the desktop has none) take the class too.
    Fl_Window::default_xclass(identity.res_name.c_str());
    identity.wm_protocols = atom("WM_PROTOCOLS");
    identity.wm_delete_window = atom("WM_DELETE_WINDOW");
    identity.net_wm_ping = atom("_NET_WM_PING");
    identity.net_icon.assign(ui_icon_argb, ui_icon_argb + ui_icon_argb_items);
    make_hints_icon();

    Window root = RootWindow(fl_display, fl_screen);
    identity.leader = XCreateSimpleWindow(fl_display, root, 0, 0, 1, 1, 0, 0, 0);
    XClassHint class_hint = {const_cast<char*>(identity.res_name.c_str()),
                             const_cast<char*>(identity.res_class.c_str())};
    XSetWMProperties(fl_display, identity.leader, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &class_hint);
    set_wm_hints(identity.leader);
    XChangeProperty(fl_display, identity.leader, atom("WM_CLIENT_LEADER"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&identity.leader), 1);
    unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(fl_display, identity.leader, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    Fl::add_system_handler(answer_ping, nullptr);
}

void ui_identity_frame_hints(Fl_Window* window, UiFrameKind kind, uint32_t style)
{
    if (!window->shown())
        return;
    Window xid = fl_xid(window);
    // The boxes of the title bar as the window style has them; a dialog has none but close.
    long functions = MWM_FUNC_MOVE | MWM_FUNC_CLOSE;
    long decorations = MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU;
    if (kind == UI_FRAME_MAIN) {
        if (style & WS_THICKFRAME)
            functions |= MWM_FUNC_RESIZE, decorations |= MWM_DECOR_RESIZEH;
        if (style & WS_MINIMIZEBOX)
            functions |= MWM_FUNC_MINIMIZE, decorations |= MWM_DECOR_MINIMIZE;
        if (style & WS_MAXIMIZEBOX)
            functions |= MWM_FUNC_MAXIMIZE, decorations |= MWM_DECOR_MAXIMIZE;
    }
    long motif[5] = {MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS, functions, decorations, 0, 0};
    Atom motif_hints = atom("_MOTIF_WM_HINTS");
    XChangeProperty(fl_display, xid, motif_hints, motif_hints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
    if (kind != UI_FRAME_MAIN)
        return;
    // A main window's position is that of its frame: the window manager adds the frame below and to
    // the right of the place asked for, as the other host does with a window's outer rectangle.
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    if (!XGetWMNormalHints(fl_display, xid, hints, &supplied))
        hints->flags = 0;
    hints->flags |= PWinGravity;
    hints->win_gravity = NorthWestGravity;
    XSetWMNormalHints(fl_display, xid, hints);
    XFree(hints);
}

void ui_identity_show(Fl_Window* window, UiFrameKind kind, uint32_t style, Fl_Window* owner)
{
    if (window->shown()) {
        window->show();
        return;
    }
    // The window manager reads most of these once, when it first takes the window in: the server
    // waits for them, so that it never sees the window without them.
    XGrabServer(fl_display);
    window->show();
    Window xid = fl_xid(window);
    set_class(xid);
    set_wm_hints(xid);
    XChangeProperty(fl_display, xid, atom("WM_CLIENT_LEADER"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&identity.leader), 1);
    Atom protocols[] = {identity.wm_delete_window, identity.net_wm_ping};
    XSetWMProtocols(fl_display, xid, protocols, 2);
    XChangeProperty(fl_display, xid, atom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(identity.net_icon.data()),
                    static_cast<int>(identity.net_icon.size()));
    Atom type = atom(kind == UI_FRAME_MAIN ? "_NET_WM_WINDOW_TYPE_NORMAL" : "_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(fl_display, xid, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    if (owner && owner->shown())
        XSetTransientForHint(fl_display, xid, fl_xid(owner));
    ui_identity_frame_hints(window, kind, style);
    XUngrabServer(fl_display);
    XFlush(fl_display);
}
