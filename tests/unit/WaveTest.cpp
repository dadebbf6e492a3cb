// The WAVE chunk walk.
#include <gtest/gtest.h>

#include <string>

#include "io/Wave.h"

using namespace tovan;

namespace {

std::string le32(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}
std::string le16(uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }

std::string chunk(const char* id, const std::string& body) {
    std::string c = std::string(id, 4) + le32(static_cast<uint32_t>(body.size())) + body;
    if (body.size() & 1) c += '\0';
    return c;
}

std::string fmt(uint16_t channels, uint32_t rate, uint16_t bits) {
    return chunk("fmt ", le16(1) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
                             le16(static_cast<uint16_t>(channels * bits / 8)) + le16(bits));
}

std::string riff(const std::string& chunks) { return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks; }

bool decode(const std::string& bytes, WaveInfo* info) {
    return decode_wave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info);
}

} // namespace

TEST(Wave, ReadsFormatAndSamples) {
    std::string samples = "\x01\x02\x03\x04\x05\x06";
    // An odd-sized chunk before the samples is padded to an even size.
    std::string bytes = riff(chunk("LIST", "abc") + fmt(2, 8000, 8) + chunk("data", samples));
    WaveInfo info;
    ASSERT_TRUE(decode(bytes, &info));
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.rate, 8000);
    EXPECT_EQ(info.bits, 8);
    EXPECT_EQ(bytes.substr(info.data_offset, info.data_size), samples);
}

TEST(Wave, RejectsWhatCannotBePlayed) {
    WaveInfo info;
    const std::string cases[] = {
        riff(fmt(1, 8000, 16)),                                  // no samples
        riff(chunk("data", "ab")),                               // no format: rate 0
        riff(fmt(0, 8000, 16) + chunk("data", "ab")),            // no channels
        riff(fmt(1, 0, 16) + chunk("data", "ab")),               // rate 0
        "RIFX" + riff(fmt(1, 8000, 16) + chunk("data", "ab")).substr(4),
        riff("").substr(0, 12),                                  // shorter than 20 bytes
    };
    for (const std::string& bytes : cases) EXPECT_FALSE(decode(bytes, &info));
}

TEST(Wave, CutsAChunkToTheBytesThatRemain) {
    std::string bytes = riff(fmt(1, 11025, 16) + "data" + le32(1000) + "abcd");
    WaveInfo info;
    ASSERT_TRUE(decode(bytes, &info));
    EXPECT_EQ(info.data_size, 4u);
    EXPECT_EQ(info.bits, 16);
}
