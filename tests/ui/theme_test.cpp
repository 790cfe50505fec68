/*
 * Checks that applying the dark or light theme gives the expected colours and shape, and that
 * switching back and forth leaves nothing behind. Each test applies a theme to a fresh ImGui
 * context, then reads the result from the context's live style and from panel_fill(), which is
 * asked after the theme is set. The expected values are fixed numbers or a separate style filled
 * from ImGui's own presets.
 */
#include "app/ui/theme.h"

#include <gtest/gtest.h>

#include <cstring>

namespace telvik::ui {
namespace {

// A context without a window: the style is all the theme touches.
class ThemeTest : public testing::Test {
protected:
    // With no other context current, CreateContext also makes the new one current, so apply_theme
    // and GetStyle have a style to work on.
    ThemeTest() : context_(ImGui::CreateContext()) {}
    ~ThemeTest() override { ImGui::DestroyContext(context_); }
    ImGuiContext *context_;
};

// Turns 8-bit channels into ImGui's 0 to 1 floats, opaque: 51 becomes 0.2.
ImVec4 rgb(int r, int g, int b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

// Compares with a tolerance of a few float steps, so rounding in the division by 255 does not fail
// a test; `what` names the colour in the message.
void expect_colour(const ImVec4 &got, const ImVec4 &want, const char *what) {
    EXPECT_FLOAT_EQ(got.x, want.x) << what;
    EXPECT_FLOAT_EQ(got.y, want.y) << what;
    EXPECT_FLOAT_EQ(got.z, want.z) << what;
    EXPECT_FLOAT_EQ(got.w, want.w) << what;
}

void expect_same_style(const ImGuiStyle &a, const ImGuiStyle &b) {
    for (int i = 0; i < ImGuiCol_COUNT; ++i)
        expect_colour(a.Colors[i], b.Colors[i], ImGui::GetStyleColorName(i));
    EXPECT_EQ(a.FrameRounding, b.FrameRounding);
    EXPECT_EQ(a.ItemSpacing.x, b.ItemSpacing.x);
    EXPECT_EQ(a.ItemSpacing.y, b.ItemSpacing.y);
    EXPECT_EQ(a.FramePadding.x, b.FramePadding.x);
    EXPECT_EQ(a.FramePadding.y, b.FramePadding.y);
    EXPECT_EQ(a.WindowRounding, b.WindowRounding);
    EXPECT_EQ(a.PopupRounding, b.PopupRounding);
    EXPECT_EQ(a.ChildRounding, b.ChildRounding);
    EXPECT_EQ(a.WindowPadding.x, b.WindowPadding.x);
}

void expect_shape(const ImGuiStyle &style) {
    EXPECT_EQ(style.FrameRounding, 6.0f);
    EXPECT_EQ(style.ItemSpacing.x, 8.0f);
    EXPECT_EQ(style.ItemSpacing.y, 6.0f);
    EXPECT_EQ(style.FramePadding.x, 8.0f);
    EXPECT_EQ(style.FramePadding.y, 4.0f);
    // Frames that are not widgets, and open drop-downs, keep the toolkit's radius.
    const ImGuiStyle defaults;
    // These radii come from a newly constructed style, so the check follows the toolkit's defaults
    // instead of repeating numbers.
    EXPECT_EQ(style.ChildRounding, defaults.ChildRounding);
    EXPECT_EQ(style.PopupRounding, defaults.PopupRounding);
    EXPECT_EQ(style.WindowRounding, defaults.WindowRounding);
}

TEST_F(ThemeTest, DarkLookIsThePresetWithTheBlueBlackColours) {
    apply_theme(true);
    const ImGuiStyle &style = ImGui::GetStyle();
    expect_shape(style);
    expect_colour(panel_fill(), rgb(22, 26, 34), "panels");
    expect_colour(style.Colors[ImGuiCol_WindowBg], rgb(28, 33, 43), "windows");
    expect_colour(style.Colors[ImGuiCol_PopupBg], rgb(28, 33, 43), "pop-ups");
    expect_colour(style.Colors[ImGuiCol_FrameBg], rgb(14, 17, 23), "text boxes");
    expect_colour(style.Colors[ImGuiCol_TextSelectedBg], rgb(40, 110, 200), "selected text");
    expect_colour(style.Colors[ImGuiCol_Header], rgb(40, 110, 200), "selected items");

    ImGuiStyle preset;
    // Passing a style fills that one and leaves the context's current style as apply_theme set it.
    ImGui::StyleColorsDark(&preset);
    // A sample of the slots that must still equal the preset.
    for (int i : {ImGuiCol_Text, ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_Border,
                  ImGuiCol_FrameBgHovered, ImGuiCol_CheckMark})
        expect_colour(style.Colors[i], preset.Colors[i], ImGui::GetStyleColorName(i));
}

TEST_F(ThemeTest, LightLookIsThePresetWithOnlyTheShapeChanged) {
    apply_theme(false);
    const ImGuiStyle &style = ImGui::GetStyle();
    expect_shape(style);
    ImGuiStyle preset;
    ImGui::StyleColorsLight(&preset);
    for (int i = 0; i < ImGuiCol_COUNT; ++i)
        expect_colour(style.Colors[i], preset.Colors[i], ImGui::GetStyleColorName(i));
    // Panels share the window background here, while in the dark look they are darker than
    // windows.
    expect_colour(panel_fill(), preset.Colors[ImGuiCol_WindowBg], "panels");
}

TEST_F(ThemeTest, TogglingTwiceReturnsExactlyToTheStart) {
    apply_theme(true);
    // A copy, because GetStyle returns a reference to the live style, which would only be compared
    // with itself after the toggles.
    const ImGuiStyle start = ImGui::GetStyle();
    const ImVec4 start_panel = panel_fill();
    apply_theme(false);
    apply_theme(true);
    expect_same_style(ImGui::GetStyle(), start);
    expect_colour(panel_fill(), start_panel, "panels");

    // And the light look after the dark one has nothing of the dark colours left.
    apply_theme(false);
    const ImGuiStyle light = ImGui::GetStyle();
    apply_theme(true);
    apply_theme(false);
    expect_same_style(ImGui::GetStyle(), light);
}

} // namespace
} // namespace telvik::ui
