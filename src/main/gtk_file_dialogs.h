#pragma once

#include "app/platform.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace telvik {

// Native file dialogs through GTK 3, for the application's dialog services. They run their own
// loop and return when the operator has chosen, so no GTK main loop is needed. Meanwhile they
// call `keep_alive` every few milliseconds (the window's core goes on stepping); when it
// answers false the dialog is withdrawn, as if cancelled.
//
// GTK starts on first use (or earlier through init_gtk_dialogs) without touching the process
// locale: an Italian locale would otherwise turn decimal points into commas in the window's
// numbers. Where GTK cannot start (no display), every dialog answers as if cancelled.
bool init_gtk_dialogs();

using KeepAlive = std::function<bool()>;

// An existing file to read.
std::optional<std::filesystem::path> gtk_open_dialog(const FileDialog &dialog,
                                                     const KeepAlive &keep_alive = {});
// A file to create or replace; replacing an existing one is confirmed first.
std::optional<std::filesystem::path> gtk_save_dialog(const FileDialog &dialog,
                                                     const KeepAlive &keep_alive = {});

} // namespace telvik
