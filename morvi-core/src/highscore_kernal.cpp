// The high-score program's run loop: the raster interrupt between instructions, the return
// into the caller, and the KERNAL entries that the program calls, served natively because the
// machine has no ROMs.
#include <fmt/format.h>

#include <array>

#include "detail/addr.hpp"
#include "detail/highscore_stack.hpp"
#include "morvi/core/highscore.hpp"

namespace highscore {
namespace {

using detail::idle;
using detail::pull_direct;
using detail::push;
using detail::push_direct;
using detail::set_status;
using detail::status_byte;

constexpr Addr irq_vector = 0x0314;      // the KERNAL's interrupt vector in RAM
constexpr Addr key_buffer = 0x0277;      // ten characters
using addr::hs_key_count;                // characters waiting in the buffer
constexpr Addr key_scan_code = 0x00cb;   // the key found by the last scan
constexpr Addr last_scan_code = 0x00c5;  // the same, as the KERNAL keeps it for repeats
constexpr std::uint8_t key_buffer_size = 10;
constexpr std::uint8_t no_key = 64;

// KERNAL entries.
constexpr Addr getin = 0xe124;
constexpr Addr irq_keyboard = 0xea31;
constexpr Addr irq_exit = 0xea81;
constexpr Addr ioinit = 0xfda3;
constexpr Addr second = 0xff93;
constexpr Addr ciout = 0xffa8;
constexpr Addr unlsn = 0xffae;
constexpr Addr listen = 0xffb1;
constexpr Addr setlfs = 0xffba;
constexpr Addr setnam = 0xffbd;
constexpr Addr save = 0xffd8;

// Cycles that the native routines spend beyond their return.
constexpr int interrupt_entry_cycles = 29;
constexpr int keyboard_scan_cycles = 100;
constexpr int interrupt_exit_cycles = 19;
constexpr int ioinit_cycles = 120;

// PETSCII by scan code: the unshifted keyboard table; $FF at the two SHIFT keys, CTRL and the
// Commodore key, which the scan skips.
// clang-format off
constexpr std::array<std::uint8_t, 64> decode_table{
    0x14, 0x0d, 0x1d, 0x88, 0x85, 0x86, 0x87, 0x11,
    0x33, 0x57, 0x41, 0x34, 0x5a, 0x53, 0x45, 0xff,
    0x35, 0x52, 0x44, 0x36, 0x43, 0x46, 0x54, 0x58,
    0x37, 0x59, 0x47, 0x38, 0x42, 0x48, 0x55, 0x56,
    0x39, 0x49, 0x4a, 0x30, 0x4d, 0x4b, 0x4f, 0x4e,
    0x2b, 0x50, 0x4c, 0x2d, 0x2e, 0x3a, 0x40, 0x2c,
    0x5c, 0x2a, 0x3b, 0x13, 0xff, 0x3d, 0x5e, 0x2f,
    0x31, 0x5f, 0xff, 0x32, 0x20, 0xff, 0x51, 0x03,
};
// clang-format on

// The hardware interrupt sequence with the KERNAL's register saves, ending at the vector in
// $0314; taken whatever the processor port maps in, so $FFFE is never read.
void enter_interrupt(HighScoreMachine& m) {
    idle(m, 2);
    push(m, morvi::hi(m.pc));
    push(m, morvi::lo(m.pc));
    push(m, status_byte(m, false));
    m.i = true;
    idle(m, 2);
    push_direct(m, m.a);
    push_direct(m, m.x);
    push_direct(m, m.y);
    m.pc = m.mem.word_at(irq_vector);
    idle(m, interrupt_entry_cycles);
}

// $E124: the next character of the keyboard buffer, or 0 with Z set.
void get_character(HighScoreMachine& m) {
    const std::uint8_t count = m.mem.byte(hs_key_count);
    if (count != 0) {
        m.a = m.mem.byte(key_buffer);
        for (Addr k = 0; k + 1 < key_buffer_size; ++k) {
            m.mem.set(static_cast<Addr>(key_buffer + k),
                      m.mem.byte(static_cast<Addr>(key_buffer + k + 1)));
        }
        m.mem.set(hs_key_count, morvi::wrap8(count - 1));
        m.z = m.a == 0;
        m.n = (m.a & 0x80) != 0;
        m.i = false;
        m.c = false;
    } else {
        m.a = 0;
        m.z = true;
        m.n = false;
        m.c = false;
    }
    return_from_subroutine(m);
}

// $EA31: the first held key in scan-code order goes into the buffer once per press.
void scan_keyboard(HighScoreMachine& m) {
    std::uint8_t found = no_key;
    for (std::uint8_t s = 0; s < no_key && found == no_key; ++s) {
        if (decode_table[s] == 0xff) continue;  // SHIFT, CTRL and the Commodore key
        if (((m.key_matrix[s / 8] >> (s % 8)) & 1) != 0) found = s;
    }
    m.mem.set(key_scan_code, found);
    const std::uint8_t count = m.mem.byte(hs_key_count);
    if (found != no_key && found != m.last_key && count < key_buffer_size) {
        m.mem.set(static_cast<Addr>(key_buffer + count), decode_table[found]);
        m.mem.set(hs_key_count, morvi::wrap8(count + 1));
    }
    m.last_key = found;
    m.mem.set(last_scan_code, found);
    idle(m, keyboard_scan_cycles);
    m.pc = irq_exit;
}

// $EA81: the KERNAL's register restore and RTI, straight from page 1.
void exit_interrupt(HighScoreMachine& m) {
    m.y = pull_direct(m);
    m.x = pull_direct(m);
    m.a = pull_direct(m);
    set_status(m, pull_direct(m));
    const std::uint8_t low = pull_direct(m);
    m.pc = morvi::word(low, pull_direct(m));
    idle(m, interrupt_exit_cycles);
}

// $FDA3: the CIAs, the SID and the processor port at their start values.
void init_io(HighScoreMachine& m) {
    m.cia1[0x0d] = 0x7f;
    m.cia1[0x00] = 0x7f;
    m.cia1[0x02] = 0xff;
    m.cia1[0x03] = 0x00;
    m.cia2[0x0d] = 0x7f;
    m.cia2[0x00] = 0x03;
    m.cia2[0x02] = 0x3f;
    m.sid.fill(0);
    m.mem.set(0x0001, 0x37);
    idle(m, ioinit_cycles);
    return_from_subroutine(m);
}

// $FFD8: the file from the start address in the page-zero pointer named by A up to, not
// including, the end address in X/Y, behind its two-byte load address. An end below the start
// cannot be a file; the machine stops rather than inventing one.
void save_file(HighScoreMachine& m) {
    const Addr start = m.mem.word_at(m.a);
    const Addr end = morvi::word(m.x, m.y);
    if (end < start) {
        m.error = fmt::format("the program saved a file ending at ${:04X} before its start ${:04X}",
                              end, start);
        return;
    }
    std::vector<std::uint8_t> file{morvi::lo(start), morvi::hi(start)};
    const auto bytes = m.mem.all().subspan(start, static_cast<std::size_t>(end - start));
    file.insert(file.end(), bytes.begin(), bytes.end());
    m.saved_files.push_back(std::move(file));
    m.c = false;
    return_from_subroutine(m);
}

// Serves the KERNAL entry at pc; false for an address that is no served entry.
bool serve_kernal(HighScoreMachine& m) {
    switch (m.pc) {
        case getin:
            get_character(m);
            return true;
        case irq_keyboard:
            scan_keyboard(m);
            return true;
        case irq_exit:
            exit_interrupt(m);
            return true;
        case ioinit:
            init_io(m);
            return true;
        case ciout:
            m.c = false;
            return_from_subroutine(m);
            return true;
        // The disk commands, the file name and the device change nothing here.
        case second:
        case unlsn:
        case listen:
        case setlfs:
        case setnam:
            return_from_subroutine(m);
            return true;
        case save:
            save_file(m);
            return true;
        default:
            return false;
    }
}

}  // namespace

void run_frame(HighScoreMachine& m) {
    m.frame_done = false;
    for (;;) {
        if (m.frame_done || m.error || m.finished) return;
        if (!m.i && (m.irq_history & 0x02) != 0) enter_interrupt(m);
        if (m.pc == caller_return && m.sp == caller_sp) {
            m.finished = true;
            return;
        }
        if (step_program(m)) continue;
        const bool kernal_visible = (port_value(m) & 0x02) != 0;
        if (m.pc <= 0xdfff || !kernal_visible) {
            m.error = fmt::format("the program left the translated code at ${:04X}", m.pc);
            return;
        }
        if (!serve_kernal(m)) {
            m.error = fmt::format("unhandled address ${:04X}", m.pc);
            return;
        }
    }
}

}  // namespace highscore
