// picture.cpp -- the dialog's 256-colour picture: its palette and the control that paints it
#include "packinst/installer.h"

#include "platform/ui.h"

#include <cstdlib>

// pictureResource holds a bitmap header, then its colour table, then its pixels; loadPicture finds
// each part at an offset from the start.
extern const unsigned char pictureResource[];  // generated at build time by make_picture

const void* findBitmapResource(int id)
{
    return id == IDB_PICTURE ? pictureResource : nullptr;
}

void loadPicture(UiWindow dialog)
{
    InstallerState& s = installerState;
    s.pictureControl = ui_dialog_item(dialog, IDC_PICTURE);
    s.pictureHeader = static_cast<const UiBitmapInfoHeader*>(findBitmapResource(IDB_PICTURE));
    const UiBitmapInfoHeader* header = s.pictureHeader;
    // A zero clr_used means a full table for the bit depth, so an 8-bit picture has 1 << 8 = 256
    // colours.
    unsigned colours = header->clr_used ? header->clr_used : 1u << header->bit_count;
    const unsigned char* start = reinterpret_cast<const unsigned char*>(header);
    // The pixels follow the header and its 4-byte colour entries: with a 40-byte header and 256
    // colours they start 40 + 4 * 256 = 1064 bytes in.
    s.picturePixels = start + header->size + 4 * colours;

    const UiRgbQuad* table = reinterpret_cast<const UiRgbQuad*>(start + header->size);
    // Zeroed, so each entry's flags byte stays 0; at most 256 entries are filled, however many the
    // table claims.
    UiPaletteEntry* entries = static_cast<UiPaletteEntry*>(calloc(256, sizeof(UiPaletteEntry)));
    if (entries) {
        for (unsigned i = 0; i < colours && i < 256; i++)
            entries[i] = UiPaletteEntry{table[i].red, table[i].green, table[i].blue, 0};
        s.palette = ui_create_palette(entries, (int)(colours < 256 ? colours : 256));
        free(entries);
    }

    // The control is subclassed only when it has a procedure to forward to, since pictureWndProc
    // passes every message but WM_PAINT on to it.
    UiWindowProc previous = ui_get_window_proc(s.pictureControl);
    if (previous) {
        s.previousPictureProc = previous;
        ui_set_window_proc(s.pictureControl, pictureWndProc);
    }
}

UiResult pictureWndProc(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam)
{
    InstallerState& s = installerState;
    if (message != WM_PAINT)
        return ui_call_window_proc(s.previousPictureProc, window, message, wparam, lparam);
    UiRect client;
    ui_get_client_rect(window, &client);
    UiPaint paint;
    UiDc dc = ui_begin_paint(window, &paint);
    if (s.palette) {
        ui_select_palette(dc, s.palette, false);
        // The palette is selected on each paint but realized only when a request is pending, and
        // then once.
        if (s.realizePending) {
            s.realizePending = false;
            ui_realize_palette(dc);
        }
    }
    const UiBitmapInfoHeader* header = s.pictureHeader;
    // The whole bitmap is scaled to fill the control's client rectangle.
    ui_stretch_dib_bits(dc, 0, 0, client.right, client.bottom, 0, 0, header->width, header->height, s.picturePixels,
                        header, DIB_RGB_COLORS, SRCCOPY);
    ui_end_paint(window, &paint);
    return 1;
}
