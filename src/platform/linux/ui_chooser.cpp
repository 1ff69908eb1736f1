// ui_chooser.cpp -- the folder chooser: FLTK's native one (the desktop's dialog when it has one)
#include "platform/linux/ui_internal.h"

#include <FL/Fl_Native_File_Chooser.H>

#include <cstring>

bool ui_choose_folder(const char* title, const char* start_folder, char* folder, size_t size)
{
    if (!ui_open_display())
        return false;
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
    chooser.title(title);
    if (start_folder && *start_folder)
        chooser.directory(start_folder);
    if (chooser.show() != 0)
        return false;  // 1: cancelled, -1: the chooser failed
    const char* chosen = chooser.filename();
    if (!chosen || !*chosen || strlen(chosen) >= size)
        return false;
    memcpy(folder, chosen, strlen(chosen) + 1);
    return true;
}
