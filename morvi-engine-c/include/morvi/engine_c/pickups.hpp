// The object routines the in-game interrupt calls by their C64 address, reached through one
// dispatcher: contacts of the player and the shot with objects, pickups, solid objects, the
// shot, the bomb and the defeat of an object; anything else goes to the host.
#pragma once

#include <cstdint>

#include "morvi/base/bytes.hpp"
#include "morvi/engine_c/objects.hpp"

namespace engine_c {

struct EngineCMachine;
class EngineCHost;

namespace pickups {

// Entry addresses of the ported routines.
inline constexpr morvi::Addr bomb_entry = 0x72cc;
inline constexpr morvi::Addr contacts_entry = 0x7cb7;
inline constexpr morvi::Addr defeat_entry = 0x7d9e;
inline constexpr morvi::Addr solid_contacts_entry = 0x7dbe;
inline constexpr morvi::Addr fire_entry = 0x7f11;
inline constexpr morvi::Addr move_shot_entry = 0x7f94;
inline constexpr morvi::Addr form_groups_entry = 0x8521;

// Packs A, X and Y as the host's registers: A in bits 0-7, X in 8-15, Y in 16-23.
constexpr std::uint32_t registers(std::uint8_t a, std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint32_t>(a | x << 8 | y << 16);
}

// Runs the routine at `address` with the packed registers; the registers after it, masked to
// 24 bits. An address without a port goes to the host.
std::uint32_t run_routine(EngineCMachine& machine, EngineCHost& host, morvi::Addr address,
                          std::uint32_t registers);

void contacts(EngineCMachine& machine);
void solid_contacts(EngineCMachine& machine);
void fire(EngineCMachine& machine);
void move_shot(EngineCMachine& machine);
void bomb_step(EngineCMachine& machine, std::uint8_t y);
// Defeats the object in the slot and adds its points.
void defeat(EngineCMachine& machine, ObjectSlot slot);

// One contact between the player and a solid object.
void solid_contact(EngineCMachine& machine, ObjectSlot slot);
// Stops the player's vertical movement against an object.
void settle_player(EngineCMachine& machine);
// The shot bursts; the carry adds one line to its drop.
void burst_shot(EngineCMachine& machine, std::uint8_t carry);

}  // namespace pickups

}  // namespace engine_c
