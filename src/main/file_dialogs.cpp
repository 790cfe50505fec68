#include "main/file_dialogs.h"

#include <gtk/gtk.h>

#include <cctype>
#include <string>

namespace telvik {

namespace {

bool gtk_ready() {
    // GTK would otherwise switch the whole process to the desktop's locale, and decimal commas
    // would turn up in the numbers the window shows.
    static const bool ready = [] {
        gtk_disable_setlocale();
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ready;
}

// "*.wav" that also matches "*.WAV" and "*.Wav".
std::string any_case_pattern(const std::string &extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(u));
            pattern += static_cast<char>(std::toupper(u));
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

std::optional<std::filesystem::path> run(const FileDialog &dialog, bool save) {
    if (!gtk_ready())
        return std::nullopt;
    GtkFileChooserNative *native = gtk_file_chooser_native_new(
        save ? "Salva" : "Apri", nullptr,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(native);
    if (!dialog.extension.empty()) {
        GtkFileFilter *filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, dialog.filter_name.c_str());
        gtk_file_filter_add_pattern(filter, any_case_pattern(dialog.extension).c_str());
        gtk_file_chooser_add_filter(chooser, filter); // the chooser owns it now
    }
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!dialog.suggested_name.empty())
            gtk_file_chooser_set_current_name(chooser, dialog.suggested_name.c_str());
    }
    std::optional<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
        if (gchar *name = gtk_file_chooser_get_filename(chooser); name != nullptr) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    g_object_unref(native);
    // There is no GTK main loop: let the dialog's window actually go away.
    while (gtk_events_pending())
        gtk_main_iteration();
    return chosen;
}

} // namespace

std::optional<std::filesystem::path> choose_file_to_open(const FileDialog &dialog) {
    return run(dialog, false);
}

std::optional<std::filesystem::path> choose_file_to_save(const FileDialog &dialog) {
    return run(dialog, true);
}

} // namespace telvik
