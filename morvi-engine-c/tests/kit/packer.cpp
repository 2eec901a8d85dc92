// The test-side packer: a greedy backward parse into literal runs and matches, encoded in the
// depacker's control forms while following its page-crossed flag.
#include "packer.hpp"

#include <algorithm>
#include <string>

#include "morvi/base/internal_error.hpp"

namespace slv_kit {

namespace {

constexpr int max_match = 4 * 256 + 255;  // the longest counted length
constexpr Addr load_address = 0x0801;

struct Copy {
    std::size_t consumed_after = 0;  // stream bytes read once this copy is done
    int out_before = 0;
    int out_after = 0;
};

class Encoder {
public:
    Encoder(ImageView image, Addr top) : image_(image), top_(top), out_(top) {}

    // The page-crossed flag as the depacker will have it at this point: set once a copy has
    // taken the output below the page it started in.
    bool crossed() const { return out_ < (top_ & 0xff00); }

    void literals(int n) { copy(n, true); }

    // A match of `length` bytes from `offset`, followed by `after` literal bytes.
    void match(int length, int offset, int after) {
        const int pending = after % 256;
        if (length == 2 && offset <= 63 && pending == 0) {
            take(static_cast<std::uint8_t>(offset));
            count(Form::Pair);
        } else if (length == 3 && offset <= 255 && pending <= 63) {
            take(static_cast<std::uint8_t>(0x40 | pending));
            take(static_cast<std::uint8_t>(offset));
            count(Form::Triple);
        } else if (length == 4) {
            if (pending < 63) {
                take(static_cast<std::uint8_t>(0x80 | pending));
                count(Form::Quad);
            } else {
                take(0xbf);
                take(static_cast<std::uint8_t>(pending));
                count(Form::QuadMoreLiterals);
            }
            long_offset(offset);
        } else if (length >= 5 && length <= 63) {
            take(static_cast<std::uint8_t>(0xc0 | length));
            take(static_cast<std::uint8_t>(pending));
            count(Form::DirectLength);
            long_offset(offset);
        } else {
            morvi::check(length <= max_match, "match longer than the counted form holds");
            take(static_cast<std::uint8_t>(0xc0 | (length >> 8)));
            take(static_cast<std::uint8_t>(length & 0xff));
            take(static_cast<std::uint8_t>(pending));
            count(Form::CountedLength);
            long_offset(offset);
        }
        copy(length, false);
        tail_literals(after);
    }

    // Literals after a match: the pending count first, then whole pages.
    void tail_literals(int after) {
        copy(after % 256, true);
        literal_pages(after / 256);
    }

    void literal_pages(int pages) {
        for (int k = 0; k < pages; ++k) {
            take(0x00);
            count(Form::Literal256);
            copy(256, true);
        }
    }

    PackedStream finish(Addr bottom) {
        morvi::check(out_ == bottom, "the packer did not reach the bottom of its range");
        PackedStream result;
        result.bytes.assign(reading_.rbegin(), reading_.rend());
        result.forms = forms_;
        result.out_end = top_;
        // The unread stream lies from stream_bottom up to the read position; no copy may
        // write into it.
        const std::size_t end = stream_bottom + result.bytes.size();
        morvi::check(end <= 0x10000, "the packed stream does not fit below $FFFF");
        for (const auto& c : copies_) {
            const auto read = static_cast<int>(end - c.consumed_after);
            const bool all_read = read == stream_bottom;
            const bool clear = c.out_after >= read || c.out_before <= stream_bottom;
            morvi::check(all_read || clear,
                         "the packed stream would be overwritten before it is read");
        }
        return result;
    }

private:
    void take(std::uint8_t b) { reading_.push_back(b); }
    void count(Form f) { ++forms_[static_cast<std::size_t>(f)]; }

    void long_offset(int offset) {
        if (!crossed()) {
            morvi::check(offset >= 1 && offset <= 255, "offset out of the flat long form");
            take(static_cast<std::uint8_t>(offset));
            count(Form::OffsetByteFlat);
        } else if (offset <= 254) {
            take(static_cast<std::uint8_t>(offset + 1));
            count(Form::OffsetByteCrossed);
        } else {
            morvi::check(offset <= 511, "offset out of the two-byte long form");
            take(static_cast<std::uint8_t>(offset >> 8));
            take(static_cast<std::uint8_t>(offset & 0xff));
            count(offset >> 8 ? Form::OffsetTwoBytesHigh : Form::OffsetTwoBytesLow);
        }
    }

    // A copy of n bytes ending at the output position; a literal run also moves the read
    // position over its bytes, which lie in the stream just as they appear in the output.
    void copy(int n, bool literal) {
        if (n == 0) return;
        if (literal) {
            for (int k = 1; k <= n; ++k) reading_.push_back(image_[static_cast<Addr>(out_ - k)]);
        }
        copies_.push_back({reading_.size(), out_, out_ - n});
        out_ -= n;
    }

    ImageView image_;
    Addr top_;
    int out_;
    std::vector<std::uint8_t> reading_;  // in the order the depacker reads, top first
    std::array<int, form_count> forms_{};
    std::vector<Copy> copies_;
};

struct Found {
    int length = 0;
    int offset = 0;
};

// The longest earlier-produced stretch (above the output) that repeats below it.
Found longest_match(ImageView image, int out, int bottom, int top, bool crossed) {
    const int max_offset = std::min(crossed ? 511 : 255, top - out);
    const int max_length = std::min(max_match, out - bottom);
    Found best;
    for (int offset = 1; offset <= max_offset; ++offset) {
        int length = 0;
        while (length < max_length && image[static_cast<Addr>(out - 1 - length)] ==
                                          image[static_cast<Addr>(out + offset - 1 - length)]) {
            ++length;
        }
        if (length > best.length) best = {length, offset};
        if (best.length == max_length) break;
    }
    return best;
}

}  // namespace

PackedStream pack(ImageView image, Addr bottom, Addr top) {
    morvi::check(bottom < top, "the packer needs a range that is not empty");
    // Parse: runs of literals and matches from the top down.
    struct Item {
        int literals = 0;  // literals before the match (or all of them, for the last item)
        Found match;
    };
    std::vector<Item> items;
    int out = top;
    int run = 0;
    while (out > bottom) {
        const bool crossed = out < (top & 0xff00);
        const Found found = longest_match(image, out, bottom, top, crossed);
        if (found.length >= 2) {
            items.push_back({run, found});
            run = 0;
            out -= found.length;
        } else {
            ++run;
            --out;
        }
    }
    items.push_back({run, {}});

    Encoder encoder(image, top);
    // The stub's first literal run, then whole pages of literals behind $00 controls.
    const int first = items.front().literals;
    encoder.literals(first % 256);
    encoder.literal_pages(first / 256);
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        encoder.match(items[i].match.length, items[i].match.offset, items[i + 1].literals);
    }
    PackedStream result = encoder.finish(bottom);
    result.first_literals = static_cast<std::uint8_t>(first % 256);
    return result;
}

std::vector<std::uint8_t> program_file(const PackedStream& stream, const TailMove& tail,
                                       std::size_t length) {
    const std::size_t end = stream_bottom + stream.bytes.size();
    morvi::check(end <= 0x10000, "the program does not fit below $FFFF");
    std::vector<std::uint8_t> file(std::max(length, end - 0x07ff), 0);
    // Filler that looks like neither the stub nor the stream.
    for (std::size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<std::uint8_t>(0x5a ^ (i * 7));
    }
    auto put = [&](Addr a, std::initializer_list<std::uint8_t> bytes) {
        std::ranges::copy(bytes, file.begin() + static_cast<std::ptrdiff_t>(file_offset(a)));
    };
    auto put_word = [&](Addr a, std::uint16_t w) { put(a, {morvi::lo(w), morvi::hi(w)}); };
    file[0] = morvi::lo(load_address);
    file[1] = morvi::hi(load_address);
    // 10 SYS 2064, then the end of the program.
    put(0x0801, {0x0c, 0x08, 0x0a, 0x00, 0x9e, ' ', '2', '0', '6', '4', 0x00, 0x00, 0x00});
    // SEI; LDX #$FB; TXS; CLD; LDA #$38; STA $01; ...; JMP $0834.
    put(0x0810, {0x78, 0xa2, 0xfb, 0x9a, 0xd8, 0xa9, 0x38, 0x85, 0x01});
    put(0x082a, {0x4c, 0x34, 0x08});
    put(0x082d, {stream.first_literals});
    put_word(0x0830, static_cast<std::uint16_t>(end));
    put_word(0x0832, stream.out_end);
    put(0x0834, {0xb9});
    put_word(0x0835, tail.source_1);
    put(0x0837, {0x99});
    put_word(0x0838, tail.target_1);
    put(0x083a, {0xb9});
    put_word(0x083b, tail.source_2);
    put(0x083d, {0x99});
    put_word(0x083e, tail.target_2);
    std::ranges::copy(stream.bytes,
                      file.begin() + static_cast<std::ptrdiff_t>(file_offset(stream_bottom)));
    return file;
}

std::vector<std::uint8_t> expected_image(std::span<const std::uint8_t> file, const TailMove& tail,
                                         ImageView unpacked, Addr bottom, Addr top) {
    std::vector<std::uint8_t> image(0x10000, 0);
    std::ranges::copy(file.subspan(2), image.begin() + load_address);
    for (int y = 0; y < 256; ++y) {
        image[static_cast<Addr>(tail.target_1 + y)] = image[static_cast<Addr>(tail.source_1 + y)];
        image[static_cast<Addr>(tail.target_2 + y)] = image[static_cast<Addr>(tail.source_2 + y)];
    }
    std::copy(unpacked.begin() + bottom, unpacked.begin() + top, image.begin() + bottom);
    return image;
}

}  // namespace slv_kit
