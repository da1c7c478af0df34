// What a leak check of a program on this back end leaves out: the libraries below it.

// Xlib, Xft, fontconfig, FreeType and FLTK keep their caches and display state until the process
// exits. Compiled into every target that links the back end, in sanitising builds only; weak, so
// that the copies of a library and of the executable it goes into make one.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libXft.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libfltk.so\n"
           "leak:libXrender.so\nleak:libXcursor.so\nleak:libXi.so\nleak:libXext.so\n";
}
#endif
