// The requests a sequence takes from outside: lock-free flags, then a wake for the sleep.
#include "exposure/requests.h"

#include "exposure/wake.h"

#include <atomic>

namespace exposure {
namespace {

// Lock-free atomics are what a signal handler may touch.
std::atomic<int> g_cancel_status{0};
std::atomic<const char*> g_cancel_name{""};
std::atomic<bool> g_stop_after_shot{false};
std::atomic<bool> g_pause{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<const char*>::is_always_lock_free,
              "requests come from signal handlers");

}  // namespace

void RequestCancel(int status, const char* name)
{
    int none = 0;
    if (g_cancel_status.compare_exchange_strong(none, status))
        g_cancel_name = name;
    wake::Wake();
}

void RequestStopAfterShot()
{
    g_stop_after_shot = true;
    wake::Wake();
}

void RequestPause()
{
    g_pause = true;
    wake::Wake();
}

int CancelStatus() { return g_cancel_status; }

const char* CancelName() { return g_cancel_status ? g_cancel_name.load() : ""; }

bool StopAfterShotRequested() { return g_stop_after_shot; }

bool TakePauseRequest() { return g_pause.exchange(false); }

void ResetRequests()
{
    g_cancel_status = 0;
    g_cancel_name = "";
    g_stop_after_shot = false;
    g_pause = false;
    wake::Clear();
}

}  // namespace exposure
