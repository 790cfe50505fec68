#pragma once

#include "app/platform.h"

#include <filesystem>
#include <optional>

namespace telvik {

// Native file dialogs through GTK 3, for the application's dialog services. They run their own
// loop and return when the operator has chosen, so no GTK main loop is needed.
//
// GTK starts on first use (or earlier through init_gtk_dialogs) without touching the process
// locale: an Italian locale would otherwise turn decimal points into commas in the window's
// numbers. Where GTK cannot start (no display), every dialog answers as if cancelled.
bool init_gtk_dialogs();

// An existing file to read.
std::optional<std::filesystem::path> gtk_open_dialog(const FileDialog &dialog);
// A file to create or replace; replacing an existing one is confirmed first.
std::optional<std::filesystem::path> gtk_save_dialog(const FileDialog &dialog);

} // namespace telvik
