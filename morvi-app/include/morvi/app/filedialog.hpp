// The open-file dialog: the desktop's own file chooser, run as a separate program with an
// argument list of our own (never through a shell), for the three kinds of file the player
// gives the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class FileDialogKind : std::uint8_t { GameDisk = 0, RomModule = 1, PreviewDisk = 2 };

namespace filedialog {

// The dialog's title, its filter's name and the extensions it shows (each in lower and upper
// case); every dialog also offers "All files".
struct KindText {
    std::string_view title;
    std::string_view filter_name;
    std::vector<std::string_view> extensions;
};
KindText kind_text(FileDialogKind kind);

// Downloads in the home folder when it is a folder, else the home folder; none without one.
std::optional<std::filesystem::path> start_folder();

// The chooser programs to try in order, each as its argument list (the program first).
std::vector<std::vector<std::string>> chooser_commands(
    FileDialogKind kind, const std::optional<std::filesystem::path>& start);

// Shows the dialog modally and returns the chosen file, or none when the player cancels or no
// chooser can be run.
std::optional<std::filesystem::path> choose_file(FileDialogKind kind);

}  // namespace filedialog
