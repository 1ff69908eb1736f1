// ui_icon.h -- the program's icon as the build draws it (tools/make_icon), for its windows
#pragma once

#include <cstddef>
#include <cstdint>

// The 16, 32 and 48 pixel sizes in turn, each a width, a height and its rows of ARGB pixels with
// straight alpha: the layout of the _NET_WM_ICON property, one 32-bit word per item.
extern const uint32_t ui_icon_argb[];
extern const size_t ui_icon_argb_items;
