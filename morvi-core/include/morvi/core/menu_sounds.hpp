// How menu clicks sound: the menu_sounds setting as the audio side's sound drivers take it.
#pragma once

#include <cstdint>

// Numbered in the order of the setting's file words.
enum class MenuSounds : std::uint8_t { Off = 0, Soft = 1, Classic = 2 };
