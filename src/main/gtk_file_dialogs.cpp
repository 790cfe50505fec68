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

// How often a waiting dialog hands control back to the window.
constexpr guint KEEP_ALIVE_MS = 10;

struct Answer {
    bool given = false;
    gint response = GTK_RESPONSE_CANCEL;
};

void on_response(GtkNativeDialog * /*dialog*/, gint response, gpointer data) {
    auto *answer = static_cast<Answer *>(data);
    answer->given = true;
    answer->response = response;
}

// Only wakes the loop below.
gboolean on_tick(gpointer /*data*/) {
    return G_SOURCE_CONTINUE;
}

// Shows the dialog without blocking and runs GTK's events until it is answered, giving the
// window its turn in between.
gint run_native(GtkNativeDialog *native, const KeepAlive &keep_alive) {
    Answer answer;
    const gulong handler = g_signal_connect(native, "response", G_CALLBACK(on_response), &answer);
    gtk_native_dialog_set_modal(native, TRUE);
    gtk_native_dialog_show(native);
    const guint tick = keep_alive ? g_timeout_add(KEEP_ALIVE_MS, on_tick, nullptr) : 0;
    while (!answer.given) {
        g_main_context_iteration(nullptr, TRUE); // at most KEEP_ALIVE_MS with a window
        if (answer.given || !keep_alive)
            continue;
        if (!keep_alive()) {
            gtk_native_dialog_hide(native); // the window is closing: as if cancelled
            break;
        }
    }
    if (tick != 0)
        g_source_remove(tick);
    g_signal_handler_disconnect(native, handler);
    return answer.given ? answer.response : GTK_RESPONSE_CANCEL;
}

std::optional<std::filesystem::path> run(GtkFileChooserAction action, const FileDialog &dialog,
                                         const KeepAlive &keep_alive) {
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
    if (run_native(GTK_NATIVE_DIALOG(native), keep_alive) == GTK_RESPONSE_ACCEPT) {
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

std::optional<std::filesystem::path> gtk_open_dialog(const FileDialog &dialog,
                                                     const KeepAlive &keep_alive) {
    return run(GTK_FILE_CHOOSER_ACTION_OPEN, dialog, keep_alive);
}

std::optional<std::filesystem::path> gtk_save_dialog(const FileDialog &dialog,
                                                     const KeepAlive &keep_alive) {
    return run(GTK_FILE_CHOOSER_ACTION_SAVE, dialog, keep_alive);
}

} // namespace telvik
