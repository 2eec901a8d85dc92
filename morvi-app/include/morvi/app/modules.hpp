// The application's side of ROM modules: the rows of the game list that the menu shows.
#pragma once

#include <string>

// One installed module in the ROM MODULES list. The texts are upper case and limited to the
// font's characters.
struct ModuleRow {
    std::string id;  // the module id, 16 lower-case hexadecimal digits
    std::string title;
    std::string author;
    std::string version;
    std::string description;
    bool changes_code = false;  // noted "MAY NOT PLAY AS INTENDED"
    bool is_preview = false;    // the edition preview, noted "NO WIDESCREEN OR NETWORK"

    bool operator==(const ModuleRow&) const = default;
};
