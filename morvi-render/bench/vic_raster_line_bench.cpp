// Whole frames of raster lines as the title machine hands them over: 272 lines through its
// line callback, 200 of them a multicolour bitmap with two background changes each.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "morvi/render/title.hpp"
#include "morvi/render/vic.hpp"

namespace {

void BM_raster_line_frame(benchmark::State& st) {
    std::vector<std::uint8_t> bank(0x4000);
    for (std::size_t i = 0; i < bank.size(); ++i) bank[i] = static_cast<std::uint8_t>(i * 37 + 11);
    RasterLineState line;
    line.memory = bank;
    line.d011 = 0x3b;
    line.d016 = 0x18;
    line.d018 = 0x78;
    line.border = 0;
    line.background = 6;
    line.bg_changes = {{12, 2}, {40, 6}};
    for (std::size_t x = 0; x < 40; ++x) {
        line.matrix[x] = static_cast<std::uint8_t>(x * 7);
        line.colour_row[x] = static_cast<std::uint8_t>(x % 16);
    }
    auto buffer = std::make_shared<LineBuffer>();
    const LineCallback callback = title::render_line(buffer);
    for (auto _ : st) {
        for (std::uint32_t n = 0; n < LineBuffer::lines; ++n) {
            const std::uint32_t raster = n + 16;
            line.in_border = raster < 51 || raster >= 251;
            line.display = !line.in_border;
            // Worked: raster 60 gives rc = 9 & 7 = 1 and vc = (9 / 8) × 40 = 40.
            line.rc = static_cast<std::uint8_t>((raster - 51) & 7);
            line.vc = static_cast<std::uint16_t>(((raster - 51) / 8) * 40);
            callback(n, line);
        }
        // Borrowing the buffer's bytes after each frame keeps the callback's writes from being
        // optimised away.
        benchmark::DoNotOptimize(buffer->borrow().bytes().data());
    }
    st.counters["frames"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_raster_line_frame);

}  // namespace
