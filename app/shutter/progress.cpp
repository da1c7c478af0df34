// brisquel-shutter's progress line: carriage return and blanks, which every terminal and the
// Windows console understand, no escape sequences.
#include "app/shutter/progress.h"

#include <unistd.h>

namespace shutter {

Progress::Mode Progress::ModeFor(bool quiet)
{
    if (quiet)
        return Mode::kQuiet;
    return isatty(fileno(stdout)) ? Mode::kTerminal : Mode::kLines;
}

void Progress::Status(const std::string& text)
{
    if (mode_ != Mode::kTerminal)
        return;
    std::fputc('\r', out_);
    std::fputs(text.c_str(), out_);
    // Blanks over what is left of a longer line before, then back to the text's end.
    if (shown_ > text.size()) {
        std::fprintf(out_, "%*s", static_cast<int>(shown_ - text.size()), "");
        std::fprintf(out_, "\r%s", text.c_str());
    }
    shown_ = text.size();
    std::fflush(out_);
}

void Progress::Event(const std::string& text)
{
    if (mode_ != Mode::kLines)
        return;
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void Progress::Summary(const std::string& text)
{
    if (mode_ == Mode::kQuiet)
        return;
    EndLine();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void Progress::EndLine()
{
    if (shown_ == 0)
        return;
    std::fputc('\n', out_);
    std::fflush(out_);
    shown_ = 0;
}

}  // namespace shutter
