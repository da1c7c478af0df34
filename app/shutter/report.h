// What brisquel-shutter tells while a sequence runs and when it ends: the progress, the log, the
// summary and the errors, and the exit status that goes with them.
#pragma once

#include "app/shutter/command_line.h"
#include "app/shutter/event_log.h"
#include "app/shutter/progress.h"
#include "exposure/sequence.h"

#include <cstdio>
#include <string>

namespace shutter {

class Report : public exposure::SequenceEvents {
public:
    Report(const Options& options, Progress& progress, EventLog& log)
        : options_(options), progress_(progress), log_(log)
    {
    }

    void Waiting(const exposure::Step& next, Nanoseconds left, bool pressed) override;
    void Pressed(const exposure::Step& step, Nanoseconds at) override;
    void Released(const exposure::Step& step, Nanoseconds at, Nanoseconds held, Nanoseconds late) override;
    void Pause(long shot, bool cut) override;
    void Resumed(Nanoseconds stopped) override;

    // The closing lines for `outcome`; the exit status.
    int Finish(const exposure::Outcome& outcome);

private:
    std::string Shot(long shot) const;

    const Options& options_;
    Progress& progress_;
    EventLog& log_;
    bool first_wait_ = true;
};

// An error for standard error: "brisquel-shutter: TEXT", broken between words on a terminal.
void PrintError(const std::string& text);

// The plan as --dry-run prints it.
void PrintPlan(const Options& options, std::FILE* out);

}  // namespace shutter
