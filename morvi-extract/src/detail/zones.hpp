// The 1541 zone table that both disk readers share.
#pragma once

namespace zones {

// Sectors per track: 21 on tracks 1-17, 19 on 18-24, 18 on 25-30, 17 from 31 on.
constexpr int sectors_per_track(int track) {
    if (track <= 17) return 21;
    if (track <= 24) return 19;
    if (track <= 30) return 18;
    return 17;
}

}  // namespace zones
