// The toolkit's floor for the start-up benchmark: a bare FLTK window the size of brisquel's,
// built and shown the way brisquel's are.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

int main()
{
    Fl_Double_Window window(266, 235, "bare");
    window.show();
    return Fl::run();
}
