#include "main/gtk_file_dialogs.h"

#include <gtk/gtk.h>

#include <cctype>
#include <string>

namespace telvik {

namespace {

// "wav" as "*.[wW][aA][vV]": GTK 3 filters match patterns case-sensitively.
std::string pattern_for(const std::string &extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(u));
            pattern += static_cast<char>(std::toupper(u));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// Lets GTK finish what the dialog left behind (unmapping it) before the caller goes on.
void drain_events() {
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

std::optional<std::filesystem::path> run(GtkFileChooserAction action, const FileDialog &dialog) {
    if (!init_gtk_dialogs())
        return std::nullopt;
    const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    GtkFileChooserNative *native = gtk_file_chooser_native_new(
        save ? "Salva" : "Apri", nullptr, action, save ? "_Salva" : "_Apri", "_Annulla");
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!dialog.extension.empty()) {
        GtkFileFilter *filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, dialog.filter_name.c_str());
        gtk_file_filter_add_pattern(filter, pattern_for(dialog.extension).c_str());
        gtk_file_chooser_add_filter(chooser, filter); // the chooser takes the reference
    }
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!dialog.suggested_name.empty())
            gtk_file_chooser_set_current_name(chooser, dialog.suggested_name.c_str());
    }

    std::optional<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
        if (gchar *name = gtk_file_chooser_get_filename(chooser)) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    g_object_unref(native);
    drain_events();
    return chosen;
}

} // namespace

bool init_gtk_dialogs() {
    static const bool ready = [] {
        gtk_disable_setlocale();
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ready;
}

std::optional<std::filesystem::path> gtk_open_dialog(const FileDialog &dialog) {
    return run(GTK_FILE_CHOOSER_ACTION_OPEN, dialog);
}

std::optional<std::filesystem::path> gtk_save_dialog(const FileDialog &dialog) {
    return run(GTK_FILE_CHOOSER_ACTION_SAVE, dialog);
}

} // namespace telvik
