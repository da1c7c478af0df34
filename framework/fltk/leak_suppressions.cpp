// What a leak check of a program on this back end leaves out: the libraries below it.

// Xlib, Xft, fontconfig, FreeType and FLTK keep their caches and display state until the process
// exits; so do GLib's type system, ATK, its AT-SPI bridge and libdbus (the objects, types and bus
// connections of the accessibility layer live for the run). Compiled into every target that links the back end, in sanitising builds only; weak, so
// that the copies of a library and of the executable it goes into make one.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libXft.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libfltk.so\n"
           "leak:libXrender.so\nleak:libXcursor.so\nleak:libXi.so\nleak:libXext.so\n"
           "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libatk-1.0.so\nleak:libatk-bridge-2.0.so\n"
           "leak:libatspi.so\nleak:libdbus-1.so\n";
}

// Left out silently: the count of what was left out is no message of the program's.
extern "C" __attribute__((weak)) const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
