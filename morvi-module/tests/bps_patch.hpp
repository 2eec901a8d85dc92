// Hand-made BPS patches for the tests: actions and numbers written one by one, and the three
// checksums recomputed, so that a damaged patch reaches the check that it is meant for.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bpskit {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t crc(std::span<const std::uint8_t> b) {
    return static_cast<std::uint32_t>(crc32_z(0, b.data(), b.size()));
}

enum Kind : std::uint64_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };

class Patch {
public:
    Patch() : body_{'B', 'P', 'S', '1'} {}

    Patch& number(std::uint64_t v) {
        for (;;) {
            const auto x = static_cast<std::uint8_t>(v & 0x7f);
            v >>= 7;
            if (v == 0) {
                body_.push_back(static_cast<std::uint8_t>(x | 0x80));
                return *this;
            }
            body_.push_back(x);
            --v;
        }
    }
    Patch& raw(const Bytes& b) {
        body_.insert(body_.end(), b.begin(), b.end());
        return *this;
    }
    Patch& header(std::uint64_t source, std::uint64_t target, std::uint64_t metadata = 0) {
        return number(source).number(target).number(metadata);
    }
    Patch& action(Kind kind, std::uint64_t length) { return number((length - 1) << 2 | kind); }
    Patch& literal(const Bytes& b) { return action(TargetRead, b.size()).raw(b); }
    Patch& copy(Kind kind, std::uint64_t length, std::int64_t delta) {
        action(kind, length);
        const std::uint64_t magnitude =
            delta < 0 ? 0 - static_cast<std::uint64_t>(delta) : static_cast<std::uint64_t>(delta);
        return number(magnitude << 1 | (delta < 0 ? 1u : 0u));
    }

    // The patch with its footer: the CRCs of the source and the target and of itself.
    Bytes finish(const Bytes& source, const Bytes& target,
                 std::optional<std::uint32_t> target_crc = std::nullopt) const {
        Bytes out = body_;
        put32(out, crc(source));
        put32(out, target_crc.value_or(crc(target)));
        put32(out, crc(out));
        return out;
    }

private:
    static void put32(Bytes& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    Bytes body_;
};

// The patch checksum of a patch whose bytes a test changed.
inline Bytes recrc(Bytes patch) {
    patch.resize(patch.size() - 4);
    const std::uint32_t c = crc(patch);
    for (int i = 0; i < 4; ++i) patch.push_back(static_cast<std::uint8_t>(c >> (8 * i)));
    return patch;
}

}  // namespace bpskit
