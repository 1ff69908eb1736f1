// bench_fltk_window.cpp -- the toolkit's floor for start-up: one FLTK window with one label in
// the dialogs' font and size, shown, then the event loop.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>

int main()
{
    Fl_Double_Window window(280, 150, "Minimal window");
    Fl_Box label(10, 10, 260, 40, "Corvane 2");
    label.labelfont(FL_HELVETICA);
    label.labelsize(11);
    window.end();
    window.show();
    return Fl::run();
}
