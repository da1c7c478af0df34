// The resource script as windres compiles it (`windres -O res`), read with the program's .res
// reader, for tests that hold Brisquel.exe's resources to it (apart from <windows.h>, whose
// DWORD is not the reader's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace compiled_script {

struct Resource {
    std::uint16_t type;
    std::uint16_t id;
    std::vector<std::uint8_t> data;
};

// Every numbered resource of the .res at `path`; empty if it cannot be read or does not parse.
std::vector<Resource> Read(const std::string& path);

}  // namespace compiled_script
