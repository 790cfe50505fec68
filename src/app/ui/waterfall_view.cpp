#include "app/ui/panels.h"

#include "app/ui/fonts.h"
#include "app/ui/widgets.h"
#include "spectrum/waterfall.h"

#include <fmt/format.h>
#include <imgui.h>
#include <algorithm>
#include <string>
#include <vector>

// The spectrum trace, the waterfall picture and the frequency scale, with mouse tuning.
namespace telvik::ui {

void waterfall(RttyApp &app, UiState &) {
    const RgbaImage picture{WaterfallImage::WIDTH, WaterfallImage::HEIGHT,
                            app.waterfall_image.rgba};
    if (!app.waterfall_texture)
        app.waterfall_texture = app.platform.textures->create("waterfall", picture, true);
    else
        app.platform.textures->update(*app.waterfall_texture, picture);

    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 p1(p0.x + w, p0.y + 258);
    ImGui::Dummy(ImVec2(w, 258));
    ImDrawList *draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(p0, p1, true);
    draw->AddRectFilled(p0, p1, rgb(12, 16, 26), 4);
    auto x_of = [&](double f) { return p0.x + w * static_cast<float>(f / 3000.0); };

    const auto &db = app.spectrum.spectrum_db;
    const float reference = app.spectrum.noise_floor - 6 + app.settings.waterfall_gain;
    std::vector<ImVec2> trace;
    trace.reserve(db.size());
    for (std::size_t i = 0; i < db.size(); ++i) {
        const float v = std::clamp((db[i] - reference) / 50.0f, 0.0f, 1.0f);
        trace.emplace_back(p0.x + w * static_cast<float>(i) / static_cast<float>(db.size()),
                           p0.y + 70 - 2 - 64 * v);
    }
    if (trace.size() > 1)
        draw->AddPolyline(trace.data(), static_cast<int>(trace.size()), rgb(110, 200, 255), 0,
                          1.3f);
    if (app.waterfall_texture)
        draw->AddImage(texture_id(*app.waterfall_texture), ImVec2(p0.x, p0.y + 70),
                       ImVec2(p1.x, p0.y + 240));
    draw->AddRectFilled(ImVec2(p0.x, p0.y + 240), p1, rgb(18, 22, 30));
    ImFont *small = font(Face::Sans, 10);
    for (int f = 0; f <= 3000; f += 100) {
        const float x = x_of(f);
        draw->AddLine(ImVec2(x, p0.y + 240), ImVec2(x, p0.y + 240 + (f % 500 == 0 ? 6 : 3)),
                      rgb(160, 160, 160));
        if (f % 500 == 0 && f > 0 && f < 3000) {
            const std::string n = fmt::format("{}", f);
            const float tw = small->CalcTextSizeA(10, 1e9f, 0, n.c_str()).x;
            draw->AddText(small, 10, ImVec2(x - tw / 2, p0.y + 246), rgb(220, 220, 220),
                          n.c_str());
        }
    }
    const DemodSettings &d = app.settings.demod;
    draw->AddRectFilled(ImVec2(x_of(d.mark - d.iir_bw / 2), p0.y),
                        ImVec2(x_of(d.mark + d.shift + d.iir_bw / 2), p0.y + 70),
                        rgb(255, 200, 80, 18));
    ImFont *label = font(Face::Sans, 11);
    const auto marker = [&](double f, ImU32 line, ImU32 colour, const char *name) {
        const float x = x_of(f);
        draw->AddLine(ImVec2(x, p0.y), ImVec2(x, p0.y + 240), line, 1.2f);
        draw->AddText(label, 11, ImVec2(x + 3, p0.y + 2), colour, name);
    };
    marker(d.mark, IM_COL32(255, 170, 40, 217), rgb(255, 170, 40), "M");
    marker(d.mark + d.shift, IM_COL32(80, 230, 140, 217), rgb(80, 230, 140), "S");
    draw->PopClipRect();
}

} // namespace telvik::ui
