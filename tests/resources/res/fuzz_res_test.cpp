// A deterministic fuzz sweep of the .res reader over the build's own resources: every bit flipped,
// every truncation, and huge lengths written at every offset. Meant for the sanitizer build,
// where any read past the data (held in a buffer of exactly its size) stops the test.
#include "resources/res/res.h"
#include "res_bytes.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using res_test::ByteVec;
using res_test::kBuilt;
using res_test::ResourceKey;

// Where each resource's data lies in the unchanged file.
struct Span {
    std::size_t begin, end;
};

class Sweep {
public:
    explicit Sweep(const ByteVec& original)
        : original_(original), size_(original.size()), buffer_(new std::uint8_t[original.size()])
    {
        std::memcpy(buffer_.get(), original.data(), size_);
        const auto file = res::ResourceFile::Parse({original_.data(), size_});
        EXPECT_TRUE(file);
        for (const ResourceKey& key : kBuilt) {
            const auto data = file ? file->Find(key.type, key.id) : std::nullopt;
            EXPECT_TRUE(data) << "type " << key.type << " id " << key.id;
            const std::size_t begin = data ? static_cast<std::size_t>(data->data - original_.data()) : 0;
            spans_.push_back({begin, data ? begin + data->size : 0});
        }
    }

    std::size_t size() const { return size_; }
    long mutants() const { return mutants_; }

    // Writes `bytes` at `at` in the working copy, reads it, and puts the original bytes back.
    void Overwrite(std::size_t at, const std::uint8_t* bytes, std::size_t count)
    {
        std::memcpy(buffer_.get() + at, bytes, count);
        Read({buffer_.get(), size_}, at, at + count);
        std::memcpy(buffer_.get() + at, original_.data() + at, count);
    }

    // Reads the first `length` bytes, from a buffer of exactly that size.
    void Truncated(std::size_t length)
    {
        std::unique_ptr<std::uint8_t[]> cut(new std::uint8_t[length == 0 ? 1 : length]);
        std::memcpy(cut.get(), original_.data(), length);
        Read({cut.get(), length}, length, size_);
    }

private:
    // Runs the readers a change of bytes [from, to) can affect: those of the resources whose data
    // it falls in, or every one when it touches the headers. Whatever they return must lie inside
    // the data and be self-consistent.
    void Read(res::Bytes file, std::size_t from, std::size_t to)
    {
        ++mutants_;
        const std::optional<res::ResourceFile> parsed = res::ResourceFile::Parse(file);
        if (!parsed)
            return;
        bool in_data = false;
        std::vector<bool> touched(std::size(kBuilt));
        for (std::size_t k = 0; k < std::size(kBuilt); ++k) {
            touched[k] = from < spans_[k].end && to > spans_[k].begin;
            in_data = in_data || touched[k];
        }
        bool group = !in_data;
        for (std::size_t k = 0; k < std::size(kBuilt); ++k) {
            if (in_data && !touched[k])
                continue;
            const std::optional<res::Bytes> data = parsed->Find(kBuilt[k].type, kBuilt[k].id);
            if (!data)
                continue;
            ASSERT_TRUE(data->data >= file.data && data->data + data->size <= file.data + file.size)
                << "a resource outside the file, change at " << from;
            switch (kBuilt[k].type) {
            case res::kTypeDialog:
                res::ParseDialog(*data);
                break;
            case res::kTypeString:
                res::LoadString(*parsed, IDS_ABOUTBOX);
                break;
            case res::kTypeIcon:  // the group reads its images with the same decoder
                if (const auto image = res::DecodeIconImage(*data)) {
                    ASSERT_EQ(image->argb.size(), static_cast<std::size_t>(image->width) * image->height);
                }
                break;
            case res::kTypeGroupIcon:
                group = true;
                break;
            }
        }
        if (!group)
            return;
        for (const res::IconImage& image : res::LoadIconGroup(*parsed, IDR_MAINFRAME)) {
            ASSERT_EQ(image.argb.size(), static_cast<std::size_t>(image.width) * image.height);
        }
    }

    const ByteVec& original_;
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::vector<Span> spans_;
    long mutants_ = 0;
};

class FuzzRes : public ::testing::Test {
protected:
    void SetUp() override { bytes = res_test::ToVec(res::Embedded()); }
    void TearDown() override
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%ld inputs of the %zu-byte .res read in %.1f s\n", count, bytes.size(), seconds);
    }
    ByteVec bytes;
    long count = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

TEST_F(FuzzRes, EveryBitFlipped)
{
    Sweep sweep(bytes);
    for (std::size_t at = 0; at < sweep.size(); ++at)
        for (int bit = 0; bit < 8; ++bit) {
            const std::uint8_t flipped = static_cast<std::uint8_t>(bytes[at] ^ (1u << bit));
            sweep.Overwrite(at, &flipped, 1);
        }
    count = sweep.mutants();
}

TEST_F(FuzzRes, EveryTruncation)
{
    Sweep sweep(bytes);
    for (std::size_t length = 0; length < sweep.size(); ++length)
        sweep.Truncated(length);
    count = sweep.mutants();
}

// Sizes, counts and offsets that overflow or point far past the end, as 32- and 16-bit
// little-endian numbers at every offset (aligned or not).
TEST_F(FuzzRes, HugeLengthsAtEveryOffset)
{
    Sweep sweep(bytes);
    const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
    const std::uint32_t huge32[] = {0xFFFFFFFFu, 0xFFFFFFFCu, 0x80000000u, 0x7FFFFFFFu, size, size + 1};
    const std::uint16_t huge16[] = {0xFFFF, 0x8000, 0x7FFF};
    for (std::size_t at = 0; at < sweep.size(); ++at) {
        for (std::uint32_t value : huge32) {
            const std::uint8_t le[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
            if (at + 4 <= sweep.size())
                sweep.Overwrite(at, le, 4);
        }
        for (std::uint16_t value : huge16) {
            const std::uint8_t le[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
            if (at + 2 <= sweep.size())
                sweep.Overwrite(at, le, 2);
        }
    }
    count = sweep.mutants();
}

}  // namespace
