// A small high-score program for the AUTHENTIC presentation's tests
// (asm/authentic_highscore.asm, assembled by acme at build time): it inserts the finished game's
// score, stage and player by score into its table of ten 12-byte rows, waits for keys in its
// key-wait loop at $33EA, and answers F1 (leaves the loop until the next key), S (saves the
// table twice, the new row's name changed in between) and RETURN (ends).
// Its labels are in "morvi/testkit/authentic_highscore_labels.hpp".
#pragma once

#include "morvi/testkit/game.hpp"

namespace testkit {

// Writes the program's two pieces into the game's image at $325E and $33EA.
void put_authentic_highscore(TestGame& game);

}  // namespace testkit
