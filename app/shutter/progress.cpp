// brisquel-shutter's progress line: carriage return and blanks, which every terminal and the
// Windows console understand, no escape sequences; never as wide as the terminal, so it never wraps.
#include "app/shutter/progress.h"

#include "app/shutter/terminal.h"

#include <algorithm>

namespace shutter {
namespace {

// A summary fits the usual 80 columns even on a wider terminal, so it reads as one block.
constexpr int kSummaryWidth = 80;

}  // namespace

Progress::Mode Progress::ModeFor(bool quiet)
{
    if (quiet)
        return Mode::kQuiet;
    return IsTerminal(stdout) ? Mode::kTerminal : Mode::kLines;
}

Progress::Progress(Mode mode, std::FILE* out)
    : mode_(mode), out_(out), width_(mode == Mode::kTerminal ? TerminalWidth(out) : kSummaryWidth)
{
}

void Progress::Status(const std::string& text)
{
    if (mode_ != Mode::kTerminal)
        return;
    if (TakeResized())
        width_ = TerminalWidth(out_);
    // One column short of the width: a character in the last column wraps on some terminals.
    const std::size_t room = static_cast<std::size_t>(std::max(width_ - 1, 1));
    const std::string shown = text.substr(0, room);
    std::fputc('\r', out_);
    std::fputs(shown.c_str(), out_);
    // Blanks over what is left of a longer line before, then back to the text's end.
    const std::size_t left = std::min(shown_, room);
    if (left > shown.size())
        std::fprintf(out_, "%*s\r%s", static_cast<int>(left - shown.size()), "", shown.c_str());
    shown_ = shown.size();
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
    if (mode_ == Mode::kTerminal) {
        TakeResized();
        width_ = TerminalWidth(out_);
    }
    const std::string shown = mode_ == Mode::kTerminal ? Wrapped(text, std::min(width_, kSummaryWidth)) : text;
    std::fprintf(out_, "%s\n", shown.c_str());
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

std::string Wrapped(const std::string& text, int width, const std::string& indent)
{
    std::string lines;
    std::size_t line_start = 0;  // in `lines`
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t word_end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, word_end - at);
        at = word_end + 1;
        if (word.empty())
            continue;
        const std::size_t line_width = lines.size() - line_start;
        if (line_width > 0 && line_width + 1 + word.size() > static_cast<std::size_t>(width)) {
            lines += "\n" + indent;
            line_start = lines.size() - indent.size();
        } else if (line_width > 0) {
            lines += ' ';
        }
        lines += word;
    }
    return lines;
}

}  // namespace shutter
