// Why OpenPort failed, in one line for the user: the platform's own reason, which the dialog
// never shows. Shared by the front ends that explain a failure.
#pragma once

#include <string>

namespace exposure {

// Called straight after OpenPort(device) returned FALSE with nothing held.
std::string WhyOpenFailed(const std::string& device);

// The path DEVICE opens (on Linux COMn is /dev/ttyS<n-1>); the name itself on Windows.
std::string DevicePath(const std::string& device);

// A device that opened but whose lines do not move: "DEVICE: no modem-control lines ...".
std::string NoModemLines(const std::string& device);

}  // namespace exposure
