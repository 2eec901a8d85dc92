// The class loop: once per frame every object slot from 7 down to 4 is moved and animated by
// its class kind (rising items, jumpers, walkers and fliers, script-driven objects, projectiles
// and lifts), and finished with its flashing colour and defeat on special background.
#pragma once

#include <cstdint>

#include "morvi/engine_c/objects.hpp"

namespace engine_c {

struct EngineCMachine;
class EngineCHost;

// The behaviour of a slot, from its class byte and its state.
enum class ClassKind : std::uint8_t {
    RisingItem = 0,   // class 0: an item rising out of a block
    Jumper = 1,       // class $80 and up
    Body = 2,         // classes 1 and 2, defeated lifts, risen items
    Script = 3,       // class 3, living
    DeathScript = 4,  // class 3, defeated
    Projectile = 5,   // class 4
    Lift = 6,         // classes 5-127, living
};

namespace classes {

// The class kind of a class byte and a state byte.
ClassKind kind_of(std::uint8_t class_byte, std::uint8_t state);

// A step of the slot scan: code 0 no further slot, 1 a slot found, 2 the loop stops.
struct Next {
    std::uint8_t code = 0;
    ObjectSlot slot = 0;
    ClassKind kind = ClassKind::RisingItem;
    std::uint8_t value = 0;  // the class byte or the state, as the kind is decided
    bool operator==(const Next&) const = default;
};

// The class loop of one frame; its last code.
std::uint8_t update(EngineCMachine& machine, EngineCHost& host);
// The first slot (first set) or the slot after `slot`.
Next next_slot(EngineCMachine& machine, bool first, ObjectSlot slot);
// Runs the kind's behaviour; the finish code 0-3.
std::uint8_t run_class(EngineCMachine& machine, ClassKind kind, ObjectSlot slot);
// Finishes a slot by its finish code and finds the next one.
Next finish_slot(EngineCMachine& machine, std::uint8_t code, ObjectSlot slot, EngineCHost& host);

std::uint8_t drop_or_move(EngineCMachine& machine, ObjectSlot slot);
std::uint8_t run_script(EngineCMachine& machine, ObjectSlot slot);
std::uint8_t move_body(EngineCMachine& machine, ObjectSlot slot);
void walk(EngineCMachine& machine, ObjectSlot slot, std::uint8_t mode);

}  // namespace classes

}  // namespace engine_c
