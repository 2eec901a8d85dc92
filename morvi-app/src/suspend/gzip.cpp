// The gzip stream of a saved game: one member with fixed header bytes written at the fastest
// deflate level, and a reader that decompresses a file forwards and checks its trailer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "morvi/app/suspend.hpp"
#include "morvi/base/fileio.hpp"

namespace suspend {

namespace {

// Magic, deflate, no flags, no time, fastest compression, unknown system. zlib's own gzip
// header names this system instead, so the header is written here and the data raw.
constexpr std::array<std::uint8_t, 10> gzip_header{0x1f, 0x8b, 0x08, 0x00, 0x00,
                                                   0x00, 0x00, 0x00, 0x04, 0xff};
// A negative window size makes zlib write raw deflate data with a 32 KiB window and no wrapper of
// its own, so gzip_compress adds the header bytes and the trailer itself.
constexpr int raw_window_bits = -15;
// Adding 16 to the window size selects gzip decoding only, so a stream with a zlib wrapper instead
// of a gzip header is refused.
constexpr int gzip_window_bits = 15 + 16;  // zlib's gzip mode: header and trailer checked
constexpr std::size_t file_buffer_size = 32768;
constexpr std::size_t stream_buffer_size = 8192;

// zlib's own message for the stream is preferred; without one, the generic text for the return
// code is used.
std::string zlib_error(const z_stream& z, int code, const char* what) {
    return std::string(what) + ": " + (z.msg != nullptr ? z.msg : zError(code));
}

// Lowest byte first, as the gzip trailer stores its fields: 0x12345678 becomes 78 56 34 12.
void append_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}

// Zlib counts in 32-bit chunks.
uInt chunk(std::size_t n) { return static_cast<uInt>(std::min<std::size_t>(n, 1u << 30)); }

}  // namespace

// All pieces go through one deflate stream, so the header line and the body form a single member,
// and the CRC and length in the trailer cover the raw bytes of every piece in order.
morvi::Result<std::vector<std::uint8_t>> gzip_compress(
    std::span<const std::span<const std::uint8_t>> pieces) {
    z_stream z{};
    // Level 1 agrees with the extra-flags byte 4 in gzip_header; memory level 8 is zlib's default.
    int rc = deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, raw_window_bits, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) return morvi::fail(zlib_error(z, rc, "could not start the compressor"));
    // The deleter runs deflateEnd on every return path, the failing ones included.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, deflateEnd);

    std::vector<std::uint8_t> out(gzip_header.begin(), gzip_header.end());
    std::array<std::uint8_t, stream_buffer_size> buffer{};
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint32_t length = 0;
    // Each pass drains output through the fixed buffer; a completely filled buffer means more
    // output may be pending, and with Z_FINISH the loop goes on until Z_STREAM_END. Only
    // Z_STREAM_ERROR counts as failure.
    const auto run = [&](int flush) -> morvi::Result<void> {
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) return morvi::fail(zlib_error(z, rc, "compression failed"));
            out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        return {};
    };
    for (const auto piece : pieces) {
        std::span<const std::uint8_t> left = piece;
        while (!left.empty()) {
            // Spans larger than 2^30 bytes are fed in several rounds, because avail_in is a 32-bit
            // count.
            const uInt n = chunk(left.size());
            crc = crc32(crc, left.data(), n);
            length += n;  // modulo 2^32, as the trailer keeps it
            z.next_in = const_cast<Bytef*>(left.data());
            z.avail_in = n;
            if (auto r = run(Z_NO_FLUSH); !r) return morvi::fail(r.error());
            left = left.subspan(n);
        }
    }
    // Z_FINISH flushes what deflate still holds and writes the final block before the trailer is
    // appended.
    if (auto r = run(Z_FINISH); !r) return morvi::fail(r.error());
    // The trailer is the CRC-32 and then the length, four bytes each.
    append_le32(out, static_cast<std::uint32_t>(crc));
    append_le32(out, length);
    return out;
}

// Kept on the heap behind the reader, so a moved reader leaves the initialised z_stream where it
// is, as zlib's internal state expects.
struct SavedGameReader::State {
    int fd = -1;
    z_stream z{};
    // True only once inflateInit2 has succeeded, so the destructor calls inflateEnd only on a
    // started stream.
    bool inflating = false;
    bool member_ended = false;
    // file_buffer holds compressed bytes from read(); out holds decompressed bytes, of which
    // out_pos to out_len are still unread.
    std::vector<std::uint8_t> file_buffer = std::vector<std::uint8_t>(file_buffer_size);
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(stream_buffer_size);
    std::size_t out_pos = 0;
    std::size_t out_len = 0;

    ~State() {
        if (inflating) inflateEnd(&z);
        if (fd >= 0) ::close(fd);
    }

    // Refills `out` with the next decompressed bytes; false with nothing read at the end of the
    // member.
    morvi::Result<bool> fill() {
        out_pos = out_len = 0;
        // A round of input can yield no output, for instance when it holds only header bytes, so
        // reading and inflating repeat until bytes arrive or the member ends.
        while (out_len == 0) {
            if (member_ended) return false;
            if (z.avail_in == 0) {
                const ssize_t n = ::read(fd, file_buffer.data(), file_buffer.size());
                if (n < 0) {
                    if (errno == EINTR) continue;
                    return morvi::fail(morvi::errno_text(errno));
                }
                // End of file before Z_STREAM_END means the file is cut short.
                if (n == 0) return morvi::fail("the gzip stream ends early");
                z.next_in = file_buffer.data();
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            out_len = out.size() - z.avail_out;
            // Z_STREAM_END can arrive together with output; those bytes are returned as true, and
            // the next call returns false because member_ended is checked first. zlib reaches this
            // code only after checking the trailer.
            if (rc == Z_STREAM_END) {
                member_ended = true;
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                return morvi::fail(zlib_error(z, rc, "bad gzip data"));
            }
        }
        return true;
    }

    // Nothing may follow the member, neither in zlib's buffer nor in the file.
    morvi::Result<void> expect_file_end() {
        // Input left in zlib's buffer after the member, such as a second member or stray bytes, is
        // refused.
        if (z.avail_in != 0) return morvi::fail("data after the gzip stream");
        while (true) {
            std::uint8_t extra = 0;
            // A one-byte read probes for the end of the file; zero bytes means the file ends here.
            const ssize_t n = ::read(fd, &extra, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return morvi::fail(morvi::errno_text(errno));
            if (n > 0) return morvi::fail("data after the gzip stream");
            return {};
        }
    }
};

// The special members are defined here, where State is a complete type.
SavedGameReader::SavedGameReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
SavedGameReader::SavedGameReader(SavedGameReader&&) noexcept = default;
SavedGameReader& SavedGameReader::operator=(SavedGameReader&&) noexcept = default;
SavedGameReader::~SavedGameReader() = default;

morvi::Result<SavedGameReader> SavedGameReader::open(const std::filesystem::path& path) {
    auto state = std::make_unique<State>();
    // Without blocking, so that a pipe under a saved game's name cannot stall the program.
    state->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (state->fd < 0) return morvi::fail(morvi::errno_text(errno));
    // fstat works on the descriptor just opened, so the type check concerns the file actually
    // read.
    struct stat st {};
    if (::fstat(state->fd, &st) != 0) return morvi::fail(morvi::errno_text(errno));
    // Directories, pipes and devices are refused before any decompression starts.
    if (!S_ISREG(st.st_mode)) return morvi::fail("not a regular file");
    const int rc = inflateInit2(&state->z, gzip_window_bits);
    if (rc != Z_OK)
        return morvi::fail(zlib_error(state->z, rc, "could not start the decompressor"));
    // Every earlier return destroys the State, which closes the descriptor.
    state->inflating = true;
    return SavedGameReader(std::move(state));
}

// Bytes up to and including a line feed; the line comes back without one when `limit` bytes are
// read or the member ends, and empty when nothing is left.
morvi::Result<std::vector<std::uint8_t>> SavedGameReader::read_line(std::size_t limit) {
    State& s = *state_;
    std::vector<std::uint8_t> line;
    while (line.size() < limit) {
        if (s.out_pos == s.out_len) {
            auto more = s.fill();
            if (!more) return morvi::fail(more.error());
            if (!*more) break;
        }
        const std::uint8_t b = s.out[s.out_pos++];
        line.push_back(b);
        if (b == '\n') break;
    }
    return line;
}

morvi::Result<std::vector<std::uint8_t>> SavedGameReader::read_rest(std::size_t limit) {
    State& s = *state_;
    std::vector<std::uint8_t> rest;
    while (true) {
        // rest.size() never exceeds limit, so the subtraction cannot wrap: with limit 100, 96
        // bytes kept and 8 waiting, 8 > 4 fails.
        const std::size_t n = s.out_len - s.out_pos;
        if (n > limit - rest.size()) return morvi::fail("the saved game expands too far");
        rest.insert(rest.end(), s.out.begin() + static_cast<std::ptrdiff_t>(s.out_pos),
                    s.out.begin() + static_cast<std::ptrdiff_t>(s.out_len));
        // Marks the window consumed before fill resets the positions.
        s.out_pos = s.out_len;
        auto more = s.fill();
        if (!more) return morvi::fail(more.error());
        if (!*more) break;
    }
    // By now inflate has checked the trailer; what remains is to make sure nothing follows it.
    if (auto end = s.expect_file_end(); !end) return morvi::fail(end.error());
    return rest;
}

}  // namespace suspend
