// Reads the compiled script with the program's .res reader.
#include "tests/resources/compiled_script.h"

#include "resources/res/res.h"

#include <fstream>
#include <iterator>

namespace compiled_script {

// Reads the whole .res into memory, parses it and copies out each entry's type, id and bytes, so
// the result does not depend on the local buffer.
std::vector<Resource> Read(const std::string& path)
{
    // Binary mode matters on Windows, where text mode would change line-ending bytes.
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::optional<res::ResourceFile> file = res::ResourceFile::Parse({bytes.data(), bytes.size()});
    std::vector<Resource> out;
    if (!file)
        return out;
    for (const res::ResourceFile::Entry& entry : file->Entries())
        out.push_back({entry.type, entry.id, {entry.data.data, entry.data.data + entry.data.size}});
    return out;
}

}  // namespace compiled_script
