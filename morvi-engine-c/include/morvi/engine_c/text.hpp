// The edition's text routines: messages of screen codes with skip, colour and end bytes
// printed at the cursor, two-digit numbers, hexadecimal bytes and the score, and the C64 time
// a message takes to print.
#pragma once

#include <cstdint>

#include "morvi/base/bytes.hpp"

namespace engine_c {

struct EngineCMachine;

namespace text {

// Points the word at $0004 at the cursor row's screen line; returns the cursor column.
std::uint8_t line_pointer(EngineCMachine& machine);
// Writes `value` by the C64 store at (the word at `zp`) + `index`.
void store_indirect(EngineCMachine& machine, morvi::Addr zp, std::uint8_t index,
                    std::uint8_t value);
// Prints the message at the text pointer ($0004) from the cursor and moves the cursor past
// it; returns the number of bytes before the end byte (8 bits, as the printer counts them).
// A message that runs through the whole memory without an end byte fails the frame.
std::uint8_t print(EngineCMachine& machine);
// Prints message `k` of the message table.
std::uint8_t print_message(EngineCMachine& machine, std::uint8_t k);
// Message 16 at column 6 of row 13.
void show_message_16(EngineCMachine& machine);
// Two hexadecimal digit codes of `value` at (`column`, `row`); the column grows by 2.
void print_hex(EngineCMachine& machine, std::uint8_t value, std::uint8_t column, std::uint8_t row);
// Two decimal digit codes of `value` at the cursor column of the line the word at $0004
// points at (see `line_pointer`); the column grows by 2. From 50 on the tens show as code $18.
void print_number(EngineCMachine& machine, std::uint8_t value);
// The six digits of the score at column 27 of the cursor row; the column ends at 33.
void print_score(EngineCMachine& machine);
// The C64 cycles that printing message `k` of the tables at `low_table` and `high_table`
// takes; a message is costed over at most 256 bytes.
int message_cost(const EngineCMachine& machine, morvi::Addr low_table, morvi::Addr high_table,
                 std::uint8_t k);

// The digit code of a value 0-15.
constexpr std::uint8_t digit_code(int value) { return static_cast<std::uint8_t>(value | 0x30); }

}  // namespace text

}  // namespace engine_c
