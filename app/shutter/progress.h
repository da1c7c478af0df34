// brisquel-shutter's progress: on a terminal one line updated in place and cut to the terminal's
// width, elsewhere a plain line per event, nothing with --quiet; the summary at the end.
#pragma once

#include <cstdio>
#include <string>

namespace shutter {

class Progress {
public:
    enum class Mode { kTerminal, kLines, kQuiet };

    // The mode for standard output: kQuiet if asked for, kTerminal when it is a terminal.
    static Mode ModeFor(bool quiet);

    Progress(Mode mode, std::FILE* out);
    ~Progress() { EndLine(); }

    bool Ticking() const { return mode_ == Mode::kTerminal; }

    // The state now ("shot 3 of 10: exposing, 12.4 s left"); shown on a terminal only.
    void Status(const std::string& text);
    // An event ("shot 3 of 10: pressed"); printed as a line where output is not a terminal.
    void Event(const std::string& text);
    // A line that stays, in every mode but kQuiet (on a terminal, broken between words to fit).
    void Summary(const std::string& text);

private:
    void EndLine();

    Mode mode_;
    std::FILE* out_;
    int width_;
    std::size_t shown_ = 0;  // the width of the line on the terminal, 0 for none
};

// `text` broken between words into lines of at most `width` columns (a word longer than that
// alone on its line), for a terminal; the lines joined by "\n", with `indent` before each but the first.
std::string Wrapped(const std::string& text, int width, const std::string& indent = "");

}  // namespace shutter
