#pragma once

// Small builders for WAV files in memory, so each test shows the exact layout it reads.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace telvik::test {

using Bytes = std::vector<std::uint8_t>;

inline void put_le(Bytes &out, std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One chunk: identifier, the declared size (the body's length unless given) and the body,
// followed by the pad byte when the size is odd.
inline Bytes chunk(std::string_view id, const Bytes &body, std::int64_t declared = -1) {
    Bytes out(id.begin(), id.end());
    const auto size = declared < 0 ? body.size() : static_cast<std::uint64_t>(declared);
    put_le(out, size, 4);
    out.insert(out.end(), body.begin(), body.end());
    if (declared < 0 && body.size() % 2 == 1)
        out.push_back(0);
    return out;
}

inline Bytes fmt_body(std::uint16_t code, std::uint16_t channels, std::uint32_t rate,
                      std::uint16_t bits) {
    Bytes b;
    const std::uint32_t align = channels * (bits / 8u);
    put_le(b, code, 2);
    put_le(b, channels, 2);
    put_le(b, rate, 4);
    put_le(b, rate * align, 4);
    put_le(b, align, 2);
    put_le(b, bits, 2);
    return b;
}

// The 40-byte extensible format body; the sub-format identifier starts with `sub`.
inline Bytes extensible_body(std::uint16_t sub, std::uint16_t channels, std::uint32_t rate,
                             std::uint16_t bits) {
    Bytes b = fmt_body(0xFFFE, channels, rate, bits);
    put_le(b, 22, 2);   // extension size
    put_le(b, bits, 2); // valid bits
    put_le(b, 0x4, 4);  // channel mask
    put_le(b, sub, 2);  // sub-format GUID: format code, then the fixed tail
    const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), tail, tail + 14);
    return b;
}

// "RIFF", a size, "WAVE" and the given chunks in order.
inline Bytes riff(std::initializer_list<Bytes> chunks) {
    Bytes out = {'R', 'I', 'F', 'F'};
    std::size_t total = 4;
    for (const auto &c : chunks)
        total += c.size();
    put_le(out, total, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    for (const auto &c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

inline Bytes pcm16(std::initializer_list<std::int16_t> values) {
    Bytes b;
    for (auto v : values)
        put_le(b, static_cast<std::uint16_t>(v), 2);
    return b;
}

inline Bytes floats(const std::vector<float> &values) {
    Bytes b;
    for (float v : values) {
        std::uint32_t raw;
        std::memcpy(&raw, &v, 4);
        put_le(b, raw, 4);
    }
    return b;
}

} // namespace telvik::test
