// ui_host.h -- what the Windows host's user-interface files share
#pragma once

// The monitor's DPI, read once with the scale.
unsigned ui_scale_dpi();
// The scale over what the monitor's DPI gives already (the system's fonts and dialog units follow
// the DPI): 1 unless CORVANE_SCALE asks for another scale than the DPI's.
double ui_scale_beyond_dpi();
