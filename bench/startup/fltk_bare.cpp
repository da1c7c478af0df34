// The start-up benchmark's second floor: an empty FLTK window the size of brisquel's, which draws
// no text and so loads none of the font machinery.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

int main()
{
    Fl_Double_Window window(266, 218, "bare");
    window.show();
    return Fl::run();
}
