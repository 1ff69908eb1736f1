// stub_game.cpp -- stands in for the collection's games in the demo and the tests: a window that
// names the program it was started as, until it is closed.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include <cstring>
#include <string>

static void close_pressed(Fl_Widget* widget, void*)
{
    widget->window()->hide();
}

int main(int argc, char** argv)
{
    const char* slash = argc > 0 ? strrchr(argv[0], '/') : nullptr;
    std::string name = slash ? slash + 1 : (argc > 0 ? argv[0] : "stub_game");

    Fl_Window window(360, 160);
    window.copy_label(name.c_str());
    Fl_Box title(10, 20, 340, 50);
    title.copy_label(name.c_str());
    title.labelfont(FL_HELVETICA_BOLD);
    title.labelsize(28);
    Fl_Box note(10, 72, 340, 24, "A stand-in game of the demo collection.");
    note.labelsize(13);
    Fl_Button close(140, 112, 80, 28, "Close");
    close.callback(close_pressed);
    window.end();
    window.show();
    return Fl::run();
}
