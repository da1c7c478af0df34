// brisquel-shutter: timed presses and sequences of them on the port, from the command line.
#include "app/shutter/clock.h"
#include "app/shutter/event_log.h"
#include "app/shutter/open_error.h"
#include "app/shutter/plan.h"
#include "app/shutter/progress.h"
#include "app/shutter/sequence.h"
#include "app/shutter/signals.h"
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
                                wait, before each exposure's press
  -n, --dry-run                 print the plan with its times; open nothing
  -q, --quiet                   no progress and no summary
  -l, --log FILE                append one line per event to FILE
  -h, --help                    show this help and exit
  -V, --version                 show the version and exit

DURATION is a number with units h, m, s, ms in that order: 250ms, 30s, 5m,
1h30m, 1.5s; a bare number is seconds. DEVICE is a path (/dev/ttyUSB0) or
COMn, as the Brisquel dialog takes it.

Exit status: 0 all shots taken; 1 the device stopped answering during the
sequence; 2 a bad command line; 3 the device could not be opened; 128 + the
signal when cancelled (130 for Ctrl+C). See brisquel-shutter(1).
)";

int UsageError(const std::string& error)
{
    std::fprintf(stderr, "brisquel-shutter: %s (try --help)\n", error.c_str());
    return shutter::kUsage;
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
        const std::string error = log.Open(options.log);
        if (!error.empty())
            return UsageError("--log: " + options.log + ": " + error);
    }

    // Before the open: from its first raised line on, a cancel must find the release waiting.
    shutter::InstallCancel();
    if (!OpenPort(options.device.c_str())) {
        std::string why = shutter::WhyOpenFailed(options.device);
        if (g_hPort != INVALID_HANDLE_VALUE) {
            // The device opened but refused the serial settings; OpenPort has dropped its lines.
            why = options.device + ": not a serial device (it refuses the serial settings)";
            ClosePort();
        }
        log.Write("open failed: " + why);
        std::fprintf(stderr, "brisquel-shutter: %s\n", why.c_str());
        shutter::CancelDone();
        return shutter::kOpenFailed;
    }
    log.Write("opened " + options.device);

    int status = shutter::kDone;
    {
        shutter::Progress progress(shutter::Progress::ModeFor(options.quiet), stdout);
        status = shutter::RunSequence(options, shutter::Now(), progress, log);
    }
    ClosePort();
    log.Write("closed");
    shutter::CancelDone();
    return status;
}
