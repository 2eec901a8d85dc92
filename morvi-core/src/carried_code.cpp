// Decoding of a carried-over routine's instructions from a verified image.
#include "morvi/core/carried_code.hpp"

#include <fmt/format.h>

#include <array>

#include "detail/carried_code_tables.hpp"
#include "morvi/base/internal_error.hpp"

namespace carried {

namespace {

constexpr auto forms = detail::forms_by_opcode();

}  // namespace

// Checks the ranges, then walks each range from its first byte and stores one Insn per instruction
// start. The table spans the first range's start to the last range's end, so operand bytes and
// gaps between ranges keep default entries.
std::shared_ptr<const Code> Code::decode(const morvi::Mem64& image,
                                         std::span<const CodeRange> ranges,
                                         std::span<const std::uint8_t> opcodes) {
    morvi::check(!ranges.empty(), "a carried-over routine needs at least one code range");
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        morvi::check(ranges[i].first <= ranges[i].last, "a code range ends before it starts");
        // Each range must start after the previous one ends, so a later range can never rewrite an
        // earlier range's entries.
        morvi::check(i == 0 || ranges[i - 1].last < ranges[i].first,
                     "code ranges must be ascending and must not overlap");
    }
    // Only the listed opcodes may start an instruction; a byte outside this set inside a range is
    // an internal error.
    std::array<bool, 256> admitted{};
    for (const std::uint8_t opcode : opcodes) {
        morvi::check(forms[opcode].op != Op::None, "an admitted opcode has no carried-over form");
        admitted[opcode] = true;
    }

    std::shared_ptr<Code> code(new Code);
    code->base_ = ranges.front().first;
    // Ranges $1000-$1004 and $1010-$1012 give 19 slots.
    code->table_.resize(static_cast<std::size_t>(ranges.back().last - code->base_) + 1);
    for (const auto& range : ranges) {
        int pc = range.first;
        while (pc <= range.last) {
            const auto at = static_cast<Addr>(pc);
            const std::uint8_t opcode = image.byte(at);
            if (!admitted[opcode]) {
                morvi::internal_error(fmt::format(
                    "the byte ${:02X} at ${:04X} is not an instruction of the carried-over routine",
                    opcode, at));
            }
            const auto& form = forms[opcode];
            const int size = detail::length(form.mode);
            // The instruction's last byte, pc + size - 1, must still lie inside the range.
            if (pc + size - 1 > range.last) {
                morvi::internal_error(fmt::format(
                    "the instruction at ${:04X} runs past the end of its code range at ${:04X}", at,
                    range.last));
            }
            Insn insn{form.op, form.mode, 0, static_cast<Addr>(pc + size), form.cycles};
            if (form.mode == Mode::Relative) {
                // The offset byte is signed, so $FE means -2: the target is two bytes before the
                // next instruction's address, wrapped to 16 bits.
                const int offset = morvi::as_signed(image.byte(static_cast<Addr>(pc + 1)));
                insn.operand = morvi::wrap16(pc + size + offset);
            } else if (size == 2) {
                insn.operand = image.byte(static_cast<Addr>(pc + 1));
            } else if (size == 3) {
                insn.operand = image.word_at(static_cast<Addr>(pc + 1));
            }
            // Slots are indexed by address minus base, so an instruction is looked up by its own
            // address.
            code->table_[static_cast<std::size_t>(pc - code->base_)] = insn;
            ++code->count_;
            pc += size;
        }
    }
    return code;
}

}  // namespace carried
