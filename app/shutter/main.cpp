// brisquel-shutter: timed presses and sequences of them on the port, from the command line.
#include "app/shutter/command_line.h"
#include "app/shutter/event_log.h"
#include "app/shutter/progress.h"
#include "app/shutter/report.h"
#include "app/shutter/signals.h"
#include "exposure/clock.h"
#include "exposure/open_error.h"
#include "exposure/printable.h"
#include "exposure/sequence.h"
#include "port/port.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char kUsage[] = R"(Usage: brisquel-shutter [OPTIONS] DEVICE
Press a camera's remote release on a serial port (RTS and DTR raised, then
dropped), for a time or as a sequence of timed exposures.

  -t, --hold DURATION           how long each press lasts (default 0.2s)
  -c, --count N                 how many shots (default 1)
  -g, --gap DURATION            from one release to the next press (default 0)
  -d, --delay DURATION          before the first press (default 0)
  -m, --mirror-lockup DURATION  a short press to lift the mirror, then this
                                wait, before each exposure's press (default 0:
                                none)
  -n, --dry-run                 print the plan with its times; open nothing
  -q, --quiet                   no progress and no summary
  -l, --log FILE                append one line per event to FILE (a file,
                                never a device)
  -h, --help                    show this help and exit
  -V, --version                 show the version and exit

DURATION is a number with units h, m, s, ms in that order: 250ms, 30s, 5m,
1h30m, 1.5s; a bare number is seconds. DEVICE is a path (/dev/ttyUSB0) or
COMn, as the Brisquel dialog takes it.

Ctrl+C, SIGTERM and SIGHUP release at once and end. SIGUSR1 ends the sequence
once the shot in progress is released (kill -USR1 PID). Ctrl+Z releases, cuts
the shot in progress short, and stops; fg goes on with the next shot.

Exit status: 0 all shots taken; 1 the device stopped answering or a line call
failed during the sequence; 2 a bad command line; 3 the device could not be
opened or has no modem-control lines; 4 not every shot went as planned (one
was cut short by Ctrl+Z, or held longer: the machine was stopped, suspended
or too busy); 5 the log could not be written; 128 + the signal when cancelled
(130 for Ctrl+C). See brisquel-shutter(1).
)";

int UsageError(const std::string& error)
{
    shutter::PrintError(error + " (try --help)");
    return shutter::kUsage;
}

// How often the terminal line and the device's presence are looked at while waiting.
constexpr exposure::Nanoseconds kTerminalTick = 100 * exposure::kMillisecond;
constexpr exposure::Nanoseconds kQuietTick = 500 * exposure::kMillisecond;

// The device opened, its lines down and answering, or the exit status of why not.
int Open(const shutter::Options& options, shutter::EventLog& log)
{
    std::string why;
    if (!OpenPort(options.device.c_str())) {
        why = exposure::WhyOpenFailed(options.device);
        // The device opened but refused the serial settings; OpenPort has dropped its lines.
        if (g_hPort != INVALID_HANDLE_VALUE)
            why = exposure::Printable(options.device) + ": not a serial device (it refuses the serial settings)";
    } else if (!ReleaseLines()) {
        // A release moves nothing on a port just opened with its lines down, and tells whether
        // the device has lines at all: without them no press could reach the camera.
        why = exposure::NoModemLines(options.device);
    }
    if (why.empty()) {
        log.Write("opened " + exposure::Printable(options.device));
        return shutter::kDone;
    }
    ClosePort();
    log.Write("open failed: " + why);
    shutter::PrintError(why);
    return shutter::kOpenFailed;
}

}  // namespace

int main(int argc, char** argv)
{
    const shutter::Parsed parsed = shutter::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty())
        return UsageError(parsed.error);
    const shutter::Options& options = parsed.options;
    if (options.help) {
        std::fputs(kUsage, stdout);
        return shutter::kDone;
    }
    if (options.version) {
        std::printf("brisquel-shutter (Brisquel) %s\n", BRISQUEL_VERSION);
        return shutter::kDone;
    }
    if (options.dry_run) {
        shutter::PrintPlan(options, stdout);
        return shutter::kDone;
    }

    shutter::EventLog log;
    if (!options.log.empty()) {
        const std::string error = log.Open(options.log, options.device);
        if (!error.empty())
            return UsageError("--log: " + exposure::Printable(options.log) + ": " + error);
    }

    // Before the open: from its first raised line on, a cancel must find the release waiting.
    shutter::InstallCancel();
    int status = Open(options, log);
    if (status == shutter::kDone) {
        shutter::Progress progress(shutter::Progress::ModeFor(options.quiet), stdout);
        shutter::Report report(options, progress, log);
        const exposure::Outcome outcome = exposure::RunSequence(options.plan, exposure::Now(), report,
                                                                progress.Ticking() ? kTerminalTick : kQuietTick);
        status = report.Finish(outcome);
        ClosePort();
        log.Write("closed");
    }
    shutter::CancelDone();
    if (log.Failed() && status == shutter::kDone)
        status = shutter::kLogFailed;
    return status;
}
