// Shows one GTK file dialog and prints what it answered, for gtk_dialogs_test.sh:
//   gtk_dialog_probe open|save FILTER EXTENSION [SUGGESTED]
// Prints the chosen path, or "(annullato)"; then 1.5 as the C library formats it, which must
// keep its decimal point whatever locale the environment names; then, as a control, 1.5 once
// the program itself has taken the environment's locale.
#include "main/gtk_file_dialogs.h"

#include <clocale>
#include <cstdio>
#include <string_view>

int main(int argc, char **argv) {
    if (argc < 4)
        return 2;
    const telvik::FileDialog dialog{argv[2], argv[3], argc > 4 ? argv[4] : ""};
    const auto chosen = std::string_view(argv[1]) == "save" ? telvik::gtk_save_dialog(dialog)
                                                            : telvik::gtk_open_dialog(dialog);
    std::printf("%s\n", chosen ? chosen->c_str() : "(annullato)");
    std::printf("%.1f\n", 1.5);
    std::setlocale(LC_ALL, "");
    std::printf("%.1f\n", 1.5);
    return 0;
}
