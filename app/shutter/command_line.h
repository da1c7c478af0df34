// brisquel-shutter's command line: the options read into a plan, the device and the outputs.
#pragma once

#include "exposure/plan.h"

#include <string>
#include <vector>

namespace shutter {

using exposure::Nanoseconds;

// The program's exit statuses, as the manual lists them; a cancel is 128 + the signal.
enum ExitStatus : int {
    kDone = 0,
    kCutShort = 1,    // the device stopped answering, or a line call failed, during the sequence
    kUsage = 2,       // a bad option or value; nothing was opened
    kOpenFailed = 3,  // the device could not be opened, or has no modem-control lines
    kOffPlan = 4,     // the sequence ran, but not all as planned: a shot held longer, or cut short by a stop
    kLogFailed = 5,   // every shot went as planned, but the --log could not be written
};

struct Options {
    std::string device;
    exposure::Plan plan;
    bool dry_run = false;
    bool quiet = false;
    std::string log;
    bool help = false;
    bool version = false;
};

// The command line read, or the one-line reason it cannot be (naming the option, any control
// character of the user's shown escaped).
struct Parsed {
    Options options;
    std::string error;
};
Parsed ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace shutter
