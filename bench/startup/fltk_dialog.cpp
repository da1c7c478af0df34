// The toolkit's floor for the start-up benchmark: an FLTK window that draws what brisquel's main
// dialog draws, with none of brisquel's code or resources: a text label, a field with a drop-down
// list, a check box and four push buttons, their texts in the dialog's sans-serif at 8 points
// (11 pixels at 96 dpi) on a dialog's face colour, at the main window's size.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input_Choice.H>

#include <initializer_list>

int main()
{
    Fl::background(0xF0, 0xF0, 0xF0);
    constexpr int kText = 11;
    Fl_Double_Window window(266, 218, "dialog");
    Fl_Box label(12, 11, 25, 13, "Label");
    label.labelsize(kText);
    label.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    Fl_Input_Choice field(12, 28, 208, 21);
    field.textsize(kText);
    for (const char* entry : {"First", "Second", "Third", "Fourth"})
        field.add(entry);
    field.value("Text");
    Fl_Check_Button check(12, 80, 142, 16, "A check box");
    check.labelsize(kText);
    Fl_Button first(12, 117, 88, 23, "Button one");
    Fl_Button second(166, 119, 88, 23, "Button two");
    Fl_Button third(12, 184, 88, 23, "Button three");
    Fl_Button fourth(166, 184, 88, 23, "Button four");
    for (Fl_Button* button : {&first, &second, &third, &fourth})
        button->labelsize(kText);
    window.end();
    window.show();
    return Fl::run();
}
