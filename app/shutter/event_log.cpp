// brisquel-shutter's --log file.
#include "app/shutter/event_log.h"

#include "app/shutter/clock.h"

#include <cerrno>
#include <cstring>

namespace shutter {

EventLog::~EventLog()
{
    if (file_)
        std::fclose(file_);
}

std::string EventLog::Open(const std::string& path)
{
    file_ = std::fopen(path.c_str(), "a");
    return file_ ? std::string() : std::string(std::strerror(errno));
}

void EventLog::Write(const std::string& event, Nanoseconds at)
{
    if (!file_)
        return;
    const Nanoseconds now = at >= 0 ? at : Now();
    std::fprintf(file_, "%lld.%09lld %s %s\n", static_cast<long long>(now / kSecond),
                 static_cast<long long>(now % kSecond), WallClock().c_str(), event.c_str());
    std::fflush(file_);
}

}  // namespace shutter
