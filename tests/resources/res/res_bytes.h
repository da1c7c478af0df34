// Test helpers: little-endian byte writing, a .res builder, exact-size copies for bounds checks,
// and the list of what the program's own resources hold.
#pragma once

#include "resources/res/res.h"
#include "resources/resource.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace res_test {

using ByteVec = std::vector<std::uint8_t>;

inline void Put16(ByteVec& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(ByteVec& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
inline void Set32(ByteVec& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Set16(ByteVec& out, std::size_t at, unsigned v)
{
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PadTo4(ByteVec& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// One header field of a .res entry: an ordinal, or a name written as a UTF-16 string.
struct Field {
    bool isId;
    unsigned id;
    std::string name;
    Field(unsigned ordinal) : isId(true), id(ordinal) {}
    Field(const char* text) : isId(false), id(0), name(text) {}
};

inline void PutField(ByteVec& out, const Field& f)
{
    if (f.isId) {
        Put16(out, 0xFFFF);
        Put16(out, f.id);
    } else {
        for (char c : f.name)
            Put16(out, static_cast<unsigned char>(c));
        Put16(out, 0);
    }
}

// A well-formed .res: the leading empty entry, then each added entry with its padding.
class ResBuilder {
public:
    ResBuilder() { Add(0u, 0u, {}); }
    ResBuilder& Add(Field type, Field name, const ByteVec& data)
    {
        const std::size_t start = m_bytes.size();
        Put32(m_bytes, static_cast<std::uint32_t>(data.size()));
        Put32(m_bytes, 0);  // header size, set below
        PutField(m_bytes, type);
        PutField(m_bytes, name);
        PadTo4(m_bytes);
        Put32(m_bytes, 0);       // DataVersion
        Put16(m_bytes, 0x1030);  // MemoryFlags
        Put16(m_bytes, 0x0409);  // LanguageId
        Put32(m_bytes, 0);       // Version
        Put32(m_bytes, 0);       // Characteristics
        Set32(m_bytes, start + 4, static_cast<std::uint32_t>(m_bytes.size() - start));
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        PadTo4(m_bytes);
        return *this;
    }
    const ByteVec& bytes() const { return m_bytes; }

private:
    ByteVec m_bytes;
};

// A heap block of exactly `size` bytes, so the sanitizer sees any read past its end.
class ExactCopy {
public:
    ExactCopy(const std::uint8_t* data, std::size_t size) : m_data(new std::uint8_t[size == 0 ? 1 : size]), m_size(size)
    {
        std::copy(data, data + size, m_data.get());
    }
    explicit ExactCopy(const ByteVec& v) : ExactCopy(v.data(), v.size()) {}
    res::Bytes bytes() const { return {m_data.get(), m_size}; }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size;
};

inline ByteVec ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return ByteVec(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline ByteVec ToVec(res::Bytes b) { return ByteVec(b.data, b.data + b.size); }

struct ResourceKey {
    WORD type, id;
};
// Everything brisquel.rc compiles to.
inline constexpr ResourceKey kBuilt[] = {
    {res::kTypeDialog, IDD_ABOUTBOX},
    {res::kTypeDialog, IDD_BRISQUEL_DIALOG},
    {res::kTypeString, IDS_ABOUTBOX / 16 + 1},
    {res::kTypeGroupIcon, IDR_MAINFRAME},
    {res::kTypeIcon, 1},
    {res::kTypeIcon, 2},
    {res::kTypeIcon, 3},
    {res::kTypeIcon, 4},
    {res::kTypeIcon, 5},
    {res::kTypeIcon, 6},
    {res::kTypeIcon, 7},
    {res::kTypeIcon, 8},
    {res::kTypeIcon, 9},
    {res::kTypeVersion, 1},
};

}  // namespace res_test
