#include "main/data_folder_claim.h"

#include "main/orderly_end.h"
#include "settings/safe_file.h"

#include <fmt/core.h>
#include <gtk/gtk.h>

#include <string>

namespace telvik {

namespace {

void tell(std::string_view text) {
    fmt::print(stderr, "telvik: {}\n", text);
    gtk_disable_setlocale();
    if (gtk_init_check(nullptr, nullptr) == FALSE)
        return; // no display: standard error is all there is
    const std::string message(text);
    GtkWidget *box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                            GTK_BUTTONS_CLOSE, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), "Telvik");
    // Not gtk_dialog_run: its loop would not look at an end signal, and the box would outlast
    // the first SIGTERM. The signal's wake-up makes the waiting iteration return.
    bool closed = false;
    g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog *, gint, gpointer done) {
                         *static_cast<bool *>(done) = true;
                     }),
                     &closed);
    set_end_hooks({.wake = [] { g_main_context_wakeup(nullptr); }, .display_lost = {}});
    gtk_widget_show_all(box);
    while (!closed && OrderlyEnd::requested() == 0)
        g_main_context_iteration(nullptr, TRUE);
    set_end_hooks({});
    gtk_widget_destroy(box);
    while (gtk_events_pending())
        gtk_main_iteration();
}

} // namespace

std::optional<DataFolderLock> claim_data_folder() {
    const auto dir = data_dir();
    DataFolderLock lock = DataFolderLock::acquire(dir);
    if (lock.busy()) {
        tell(DATA_FOLDER_BUSY);
        return std::nullopt;
    }
    // Only with the folder ours: another window's save in flight would look the same.
    if (lock.held())
        remove_stale_temporaries(dir);
    return lock;
}

} // namespace telvik
