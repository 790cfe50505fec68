#include "app/ui/panels.h"

#include "app/ui/glyphs.h"

#include <imgui.h>

// The floating windows: settings, log and guide, each drawn while its flag is set.
namespace telvik::ui {

void windows(RttyApp &app, UiState &) {
    struct Entry {
        const char *title;
        bool *open;
        float width;
    };
    const Entry entries[] = {
        {"⚙ Impostazioni", &app.show_settings, 460},
        {"📒 Registro QSO", &app.show_log, 640},
        {"❓ Guida rapida", &app.show_guide, 420},
    };
    for (const Entry &e : entries) {
        if (!*e.open)
            continue;
        ImGui::SetNextWindowSize(ImVec2(e.width, 0), ImGuiCond_FirstUseEver);
        if (ImGui::Begin(glyphs(e.title).c_str(), e.open))
            ImGui::TextDisabled("…");
        ImGui::End();
    }
}

} // namespace telvik::ui
