// brisquel-shutter's progress: on a terminal one line updated in place, elsewhere a plain line
// per event, nothing with --quiet; the summary at the end.
#pragma once

#include <cstdio>
#include <string>

namespace shutter {

class Progress {
public:
    enum class Mode { kTerminal, kLines, kQuiet };

    // The mode for standard output: kQuiet if asked for, kTerminal when it is a terminal.
    static Mode ModeFor(bool quiet);

    Progress(Mode mode, std::FILE* out) : mode_(mode), out_(out) {}
    ~Progress() { EndLine(); }

    bool Ticking() const { return mode_ == Mode::kTerminal; }

    // The state now ("shot 3 of 10: exposing, 12.4 s left"); shown on a terminal only.
    void Status(const std::string& text);
    // An event ("shot 3 of 10: pressed"); printed as a line where output is not a terminal.
    void Event(const std::string& text);
    // The closing line, in every mode but kQuiet.
    void Summary(const std::string& text);

private:
    void EndLine();

    Mode mode_;
    std::FILE* out_;
    std::size_t shown_ = 0;  // the width of the line on the terminal, 0 for none
};

}  // namespace shutter
