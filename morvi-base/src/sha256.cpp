// SHA-256 over a whole byte string in one call; the digests identify the game's files.
#include "morvi/base/sha256.hpp"

#include <array>
#include <bit>

namespace {

// One constant per round, added into `t1` in `compress`.
constexpr std::array<std::uint32_t, 64> round_constants{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Copied at the start of each `sha256` call, so every digest starts from the same state.
constexpr std::array<std::uint32_t, 8> initial_hash{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Mixes one 64-byte block into the running state `h`. `block` must have 64 readable bytes.
void compress(std::array<std::uint32_t, 8>& h, const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w{};
    // The first 16 schedule words are the block read as big-endian 32-bit words.
    for (std::size_t i = 0; i < 16; ++i) {
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    }
    // Each later word combines four earlier ones (i-16, i-15, i-7 and i-2), filling all 64 rounds.
    for (std::size_t i = 16; i < 64; ++i) {
        const auto s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const auto s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The rounds work on copies. The state changes only through the additions after the loop.
    auto [a, b, c, d, e, f, g, hh] = h;
    for (std::size_t i = 0; i < 64; ++i) {
        const auto s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const auto ch = (e & f) ^ (~e & g);
        const auto t1 = hh + s1 + ch + round_constants[i] + w[i];
        const auto s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const auto maj = (a & b) ^ (a & c) ^ (b & c);
        const auto t2 = s0 + maj;
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added to the state it started from, so the digest builds up over all
    // blocks.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    auto h = initial_hash;
    // Whole 64-byte blocks go straight from the input. The remaining 0 to 63 bytes are copied into
    // `tail`.
    const std::size_t full = bytes.size() / 64;
    for (std::size_t i = 0; i < full; ++i) compress(h, bytes.data() + 64 * i);

    // Padding: a 1 bit, zeros, then the length in bits as a 64-bit big-endian number; one or
    // two final blocks depending on whether the length still fits after the rest.
    std::array<std::uint8_t, 128> tail{};
    const std::size_t rest = bytes.size() - 64 * full;
    for (std::size_t i = 0; i < rest; ++i) tail[i] = bytes[64 * full + i];
    // `rest` is at most 63, so the 0x80 marker always lands inside the first tail block.
    tail[rest] = 0x80;
    // Eight length bytes must follow the marker. With `rest` 55, the marker sits at 55 and the
    // length at 56–63: one block. With `rest` 56, no room is left, so a second block holds the
    // length. Empty input takes one block.
    const std::size_t tail_len = rest < 56 ? 64 : 128;
    const std::uint64_t bit_len = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (std::size_t i = 0; i < 8; ++i) {
        // The length is stored big-endian at the very end: i = 0 puts the lowest byte at `tail_len
        // - 1`.
        tail[tail_len - 1 - i] = static_cast<std::uint8_t>(bit_len >> (8 * i));
    }
    compress(h, tail.data());
    if (tail_len == 128) compress(h, tail.data() + 64);

    Sha256Digest out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        // `i / 4` picks the word and the shift takes 24, 16, 8, 0, giving each word's bytes most
        // significant first.
        out[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    }
    return out;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (const std::uint8_t b : sha256(bytes)) {
        // High nibble first: byte 0xa5 gives "a5".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xf]);
    }
    return out;
}
