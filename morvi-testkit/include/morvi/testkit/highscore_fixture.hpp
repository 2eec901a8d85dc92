// The high-score machine's fixtures (asm/highscore_fixture.asm, assembled by acme at build
// time): one instruction of every kind at a label, and small programs for the run loop, in
// the address windows that the machine executes. Their labels are in
// "morvi/testkit/highscore_fixture_labels.hpp" (namespace testkit::highscore_fixture_labels).
#pragma once

#include "morvi/base/mem64.hpp"

namespace testkit {

// Memory with the fixtures at their addresses, zeros elsewhere.
morvi::Mem64 highscore_fixture_image();

}  // namespace testkit
