#include "app/ui/main_window.h"

#include "app/ui/kit.h"
#include "app/ui/panels.h"
#include "app/ui/skim_view.h"

namespace telvik::ui {

void run_frame(RttyApp &app, UiState &ui, FrameInput &input, FrameOutput &output) {
    app.step(input.time);
    draw_frame(app, ui, input, output);
}

void draw_frame(RttyApp &app, UiState &ui, FrameInput &input, FrameOutput &output) {
    if (ui.probes.on)
        ui.probes.items.clear(); // only this frame's controls count
    keys(app, ui, input);
    keep_typed_text_on_escape();
    // A transmission that could not start for a setting opens the window where it is.
    if (app.take_settings_request())
        ui.show_settings = true;
    app.settings_window_open(ui.show_settings);

    // Each panel takes its strip from what the earlier ones left; the central panel gets the rest.
    PanelLayout &layout = ui.layout;
    layout.begin_frame();
    layout.begin_top("##top");
    space(2);
    top_bar(app, ui);
    space(2);
    layout.end();
    layout.begin_bottom("##bottom");
    tx_panel(app, ui);
    layout.end();
    layout.begin_right("##side", 310);
    controls(app, ui);
    layout.end();
    if (app.settings.skimmer) { // the channels beside the received text
        layout.begin_right("##canali", SKIM_PANEL_WIDTH);
        skim_channels(app, ui);
        layout.end();
    }
    layout.begin_central("##central");
    waterfall(app, ui);
    space(4);
    rx_view(app, ui);
    layout.end();
    windows(app, ui);

    if (app.end_frame())
        output.screenshot = true;
    if (input.screenshot)
        app.screenshot_arrived(*input.screenshot);
    output.close = app.close_requested();
}

} // namespace telvik::ui
