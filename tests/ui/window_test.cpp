// The window host on a real display (run through xvfb-run by ctest): screenshots, textures,
// closing, drawing only on change, dialogs that keep the core stepping. Each test opens its own
// window with a scripted client or the application itself.

#include "main/window.h"

#include "app/rtty_app.h"
#include "app/ui/logic/line_picture.h"
#include "app/ui/theme.h"
#include "app/ui/ui_state.h"
#include "main/app_client.h"
#include "main/gtk_file_dialogs.h"
#include "main/image_file.h"
#include "support/temp_app_data.h"
#include "x11_grab.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace telvik {
namespace {

using Script = std::function<void(int frame, TextureHost &, ui::FrameInput &, ui::FrameOutput &)>;

class ScriptedClient final : public ui::WindowClient {
public:
    ScriptedClient(TextureHost &textures, Script script, bool &destroyed)
        : textures_(textures), script_(std::move(script)), destroyed_(destroyed) {}
    ~ScriptedClient() override { destroyed_ = true; }
    void frame(ui::FrameInput &input, ui::FrameOutput &output) override {
        script_(++frame_, textures_, input, output);
        if (frame_ > 300) // never hang a test run
            output.close = true;
    }

private:
    TextureHost &textures_;
    Script script_;
    bool &destroyed_;
    int frame_ = 0;
};

int run(const Script &script, bool &destroyed, bool background = true) {
    WindowOptions options;
    options.background = background;
    return run_window(options, [&](TextureHost &textures) {
        return std::make_unique<ScriptedClient>(textures, script, destroyed);
    });
}

std::array<std::uint8_t, 4> pixel(const RgbaImage &image, int x, int y) {
    const auto *p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

constexpr std::array<std::uint8_t, 4> RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255},
    BLUE{0, 0, 255, 255}, WHITE{255, 255, 255, 255};

TEST(WindowHost, ScreenshotArrivesOnceInTheNextFrameTopRowFirstAndOpaque) {
    std::optional<RgbaImage> picture;
    int arrived_in = 0, arrivals = 0;
    bool destroyed = false;
    const int status = run(
        [&](int frame, TextureHost &, ui::FrameInput &in, ui::FrameOutput &out) {
            // A red block in the top left corner, drawn with a translucent colour to see that
            // the picture's alpha is forced.
            ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(100, 50),
                                                          IM_COL32(255, 0, 0, 255));
            ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 60), ImVec2(100, 80),
                                                          IM_COL32(0, 0, 255, 128));
            if (in.screenshot) {
                ++arrivals;
                arrived_in = frame;
                picture = std::move(in.screenshot);
            }
            out.screenshot = frame == 3;
            out.close = frame == 8;
        },
        destroyed);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(arrived_in, 4);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 1360);
    EXPECT_EQ(picture->height, 860);
    ASSERT_EQ(picture->pixels.size(), 1360u * 860u * 4u);
    EXPECT_EQ(pixel(*picture, 10, 10), RED);
    EXPECT_LT(pixel(*picture, 10, 859 - 10)[0], 100); // not red at the bottom: rows not upside down
    EXPECT_EQ(pixel(*picture, 10, 70)[3], 255);
    EXPECT_GT(pixel(*picture, 10, 70)[2], 100);
}

TEST(WindowHost, TexturesAreDrawnAndReplaced) {
    const RgbaImage quad{
        2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}};
    const RgbaImage wide{3, 1, {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}};
    std::optional<Texture> texture;
    std::optional<RgbaImage> first, second;
    bool refused_bad = false, destroyed = false;
    run(
        [&](int frame, TextureHost &host, ui::FrameInput &in, ui::FrameOutput &out) {
            if (frame == 1) {
                texture = host.create("test", quad, false);
                refused_bad = !host.create("bad", RgbaImage{2, 2, {1, 2, 3}}, true) &&
                              !host.create("empty", RgbaImage{}, true);
            }
            if (frame == 5 && texture)
                host.update(*texture, wide); // another size
            if (texture)
                ImGui::GetForegroundDrawList()->AddImage(ui::texture_id(*texture), ImVec2(200, 200),
                                                         ImVec2(240, 240));
            out.screenshot = frame == 3 || frame == 6;
            if (in.screenshot)
                (first ? second : first) = std::move(in.screenshot);
            out.close = frame == 9;
        },
        destroyed);
    ASSERT_TRUE(texture.has_value());
    EXPECT_TRUE(refused_bad);
    EXPECT_EQ(texture->width, 3);
    EXPECT_EQ(texture->height, 1);
    ASSERT_TRUE(first && second);
    // Nearest filtering: each texel a 20 x 20 block, first row of the picture on top.
    EXPECT_EQ(pixel(*first, 205, 205), RED);
    EXPECT_EQ(pixel(*first, 235, 205), GREEN);
    EXPECT_EQ(pixel(*first, 205, 235), BLUE);
    EXPECT_EQ(pixel(*first, 235, 235), WHITE);
    EXPECT_EQ(pixel(*second, 205, 205), BLUE);
    EXPECT_EQ(pixel(*second, 235, 235), BLUE);
}

// The pictures the window paints for the scope's trail and the spectrum trace look like the
// toolkit's own lines drawn by the real renderer: the same lines (a trail of segments with
// their own opacity, a polyline 1.3 px wide) drawn both ways side by side, over the same
// background, differ by little on average and by much only in a few pixels. A line half a pixel
// off differs along its whole length (by 2.8 levels on average here).
TEST(WindowHost, LinePicturesLookLikeTheToolkitsLines) {
    using ui::Point;
    constexpr float SIDE = 300, GAP = 350; // the toolkit's panes at x 20 and 20 + GAP
    std::vector<std::pair<Point, Point>> segments;
    std::vector<std::uint8_t> alphas;
    std::uint32_t rng = 7;
    const auto next = [&](float range) {
        rng = rng * 1664525u + 1013904223u;
        return range * static_cast<float>(rng >> 8) / 16777216.0f;
    };
    Point at{170, 120};
    for (int i = 0; i < 400; ++i) {
        const Point to{20 + 30 + next(SIDE - 60), 20 + 30 + next(SIDE - 60)};
        segments.emplace_back(at, to);
        alphas.push_back(static_cast<std::uint8_t>(30 + 190 * i / 400));
        at = to;
    }
    // The trace wanders by up to 6 px from bin to bin: at sharper zigzags the toolkit's mitred
    // joints leave gaps the picture does not have.
    std::vector<Point> trace;
    float level = 430;
    for (int i = 0; i < 160; ++i) {
        level = std::clamp(level + next(12) - 6, 390.0f, 470.0f);
        trace.push_back({20 + 1.86f * static_cast<float>(i), level});
    }
    const auto shifted = [&](Point p) { return Point{p.x + GAP, p.y}; };
    std::vector<Point> trace_right;
    for (const Point &p : trace)
        trace_right.push_back(shifted(p));

    ui::LinePicture trail_picture, trace_picture;
    trail_picture.begin(20 + GAP, 20, 20 + GAP + SIDE, 20 + SIDE);
    for (std::size_t i = 0; i < segments.size(); ++i)
        trail_picture.segment(shifted(segments[i].first), shifted(segments[i].second), 1.0f,
                              static_cast<float>(alphas[i]) / 255.0f);
    trail_picture.finish({90, 255, 160, 255});
    trace_picture.begin(20 + GAP, 380, 20 + GAP + SIDE, 480);
    trace_picture.polyline(trace_right, 1.3f);
    trace_picture.finish({110, 200, 255, 255});

    std::optional<Texture> trail_texture, trace_texture;
    std::optional<RgbaImage> shot;
    bool destroyed = false;
    run(
        [&](int frame, TextureHost &host, ui::FrameInput &in, ui::FrameOutput &out) {
            if (frame == 1) {
                trail_texture = host.create("trail", trail_picture.image, false);
                trace_texture = host.create("trace", trace_picture.image, false);
            }
            ImDrawList *draw = ImGui::GetForegroundDrawList();
            const ImU32 background = IM_COL32(10, 14, 20, 255);
            draw->AddRectFilled(ImVec2(0, 0), ImVec2(2 * GAP + 40, 500), background);
            for (std::size_t i = 0; i < segments.size(); ++i)
                draw->AddLine(ImVec2(segments[i].first.x, segments[i].first.y),
                              ImVec2(segments[i].second.x, segments[i].second.y),
                              IM_COL32(90, 255, 160, alphas[i]));
            std::vector<ImVec2> line;
            for (const Point &p : trace)
                line.emplace_back(p.x, p.y);
            draw->AddPolyline(line.data(), static_cast<int>(line.size()),
                              IM_COL32(110, 200, 255, 255), 0, 1.3f);
            for (const auto &[texture, picture] :
                 {std::pair{&trail_texture, &trail_picture}, {&trace_texture, &trace_picture}})
                if (*texture) {
                    const ImVec2 corner(static_cast<float>(picture->left),
                                        static_cast<float>(picture->top));
                    draw->AddImage(ui::texture_id(**texture), corner,
                                   ImVec2(corner.x + static_cast<float>(picture->image.width),
                                          corner.y + static_cast<float>(picture->image.height)));
                }
            out.screenshot = frame == 3;
            if (in.screenshot)
                shot = std::move(in.screenshot);
            out.close = frame == 5;
        },
        destroyed);
    ASSERT_TRUE(trail_texture && trace_texture && shot);
    for (const auto &[top, bottom] : {std::pair{20, 320}, std::pair{380, 480}}) {
        double sum = 0;
        int far_off = 0, count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 20; x < 20 + static_cast<int>(SIDE); ++x) {
                int worst = 0;
                for (int c = 0; c < 3; ++c) {
                    const int d = std::abs(pixel(*shot, x, y)[c] -
                                           pixel(*shot, x + static_cast<int>(GAP), y)[c]);
                    sum += d;
                    worst = std::max(worst, d);
                }
                far_off += worst > 60 ? 1 : 0;
                ++count;
            }
        // The few pixels far off are the tips of the toolkit's mitred joints.
        EXPECT_LT(sum / (3 * count), 0.5) << "rows " << top << " to " << bottom;
        EXPECT_LT(far_off, count * 3 / 1000) << "rows " << top << " to " << bottom;
    }
}

// The window opens at its own size where the screen has room, else as large as the screen's
// work area allows with the window manager's frame, never below its minimum (run also on a
// 1280 x 720 screen).
TEST(WindowHost, OpensAtItsSizeOrAsLargeAsTheScreenAllows) {
    WindowSize size, area, frame;
    bool destroyed = false;
    run(
        [&](int frame_number, TextureHost &, ui::FrameInput &, ui::FrameOutput &out) {
            GLFWwindow *window = glfwGetCurrentContext();
            if (frame_number == 3) {
                glfwGetWindowSize(window, &size.width, &size.height);
                int x = 0, y = 0, left = 0, top = 0, right = 0, bottom = 0;
                glfwGetMonitorWorkarea(glfwGetPrimaryMonitor(), &x, &y, &area.width, &area.height);
                glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
                frame = {left + right, top + bottom};
            }
            out.close = frame_number == 3;
        },
        destroyed);
    ASSERT_GT(area.width, 0);
    const WindowOptions defaults;
    if (area.width - frame.width >= defaults.width && area.height - frame.height >= defaults.height)
        EXPECT_EQ(size, (WindowSize{defaults.width, defaults.height}));
    else
        EXPECT_EQ(size, (WindowSize{std::min(defaults.width, area.width - frame.width),
                                    std::min(defaults.height, area.height - frame.height)}))
            << "work area " << area.width << " x " << area.height;
    EXPECT_GE(size.width, defaults.min_width);
    EXPECT_GE(size.height, defaults.min_height);
}

TEST(WindowHost, AKeyPressedAndReleasedBetweenTwoFramesIsStillDelivered) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool not installed";
    std::vector<ui::KeyPress> keys;
    bool destroyed = false;
    run(
        [&](int frame, TextureHost &, ui::FrameInput &in, ui::FrameOutput &out) {
            // Down and up again within microseconds, between two frames: the toolkit's own key
            // state never sees it down.
            if (frame == 10)
                std::system("xdotool keydown F5 keyup F5 key shift+F12 &");
            for (const ui::KeyPress &k : in.keys) // Shift itself is a key press too
                if (k.key >= ui::KEY_F1 && k.key <= ui::KEY_F12)
                    keys.push_back(k);
            out.close = keys.size() >= 2 || frame == 240;
        },
        destroyed, false);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], (ui::KeyPress{ui::key_f(5), 0, false}));
    EXPECT_EQ(keys[1], (ui::KeyPress{ui::KEY_F12, ui::MOD_SHIFT, false}));
}

using Clock = std::chrono::steady_clock;

// The transmit box takes the keyboard at start, and its caret blinks on a clock of its own: for
// the tests that count frames or compare pictures taken a frame apart, it stays without.
void keep_the_caret_away(ui::UiState &ui) {
    ui.tx_box.refocus = false;
}

double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The application in the window, watched: with nothing to receive, the window puts a frame on
// screen about once a second (the clock), yet a character typed is drawn in the very next
// frame. The key goes just after a clock second, so the next second's frame is far off.
TEST(WindowDrawing, AnIdleWindowDrawsRarelyAndATypedCharacterAtOnce) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool not installed";
    const test::TempAppData data;
    constexpr double WARM_UP_S = 1.5, IDLE_S = 4.0;

    struct Watch {
        WindowCounts counts;
        RttyApp *app = nullptr;
        ui::UiState *ui = nullptr;
        Clock::time_point opened = Clock::now();
        std::uint64_t idle_drawn = 0;
        bool idle_done = false, focused = false, typed = false;
        Clock::time_point key_sent;
        std::optional<double> latency;
        std::uint64_t drawn_before_key_frame = 0;
        bool key_frame_drawn = false;
        std::uint64_t drawn_at_idle_start = 0;
    } w;

    class Client final : public ui::WindowClient {
    public:
        Client(std::unique_ptr<ui::WindowClient> inner, Watch &w)
            : inner_(std::move(inner)), w_(w) {}
        ui::StepChange step(const FrameTime &time) override {
            const ui::StepChange changed = inner_->step(time);
            const double t = seconds_between(w_.opened, Clock::now());
            if (t < WARM_UP_S) {
                w_.drawn_at_idle_start = w_.counts.drawn;
            } else if (!w_.idle_done && t >= WARM_UP_S + IDLE_S) {
                w_.idle_drawn = w_.counts.drawn - w_.drawn_at_idle_start;
                w_.idle_done = true;
                w_.ui->tx_box.refocus = true; // the transmit box takes the keyboard
                return ui::StepChange::Layout;
            } else if (w_.idle_done && !w_.typed && t >= WARM_UP_S + IDLE_S + 0.7) {
                const auto since_second = time.utc.time_since_epoch() % std::chrono::seconds(1);
                if (since_second > std::chrono::milliseconds(50) &&
                    since_second < std::chrono::milliseconds(250)) {
                    // Synchronous: the key is on its way when system returns, and the loop
                    // is not drawing meanwhile.
                    (void)std::system("xdotool key x");
                    w_.key_sent = Clock::now();
                    w_.typed = true;
                }
            }
            if (w_.latency && !w_.key_frame_drawn)
                w_.key_frame_drawn = w_.counts.drawn > w_.drawn_before_key_frame;
            return changed;
        }
        void frame(ui::FrameInput &input, ui::FrameOutput &output) override {
            const auto begun = Clock::now();
            const std::uint64_t drawn = w_.counts.drawn;
            inner_->frame(input, output);
            if (w_.typed && !w_.latency && w_.app->transmit.text() == "x") {
                w_.latency = seconds_between(w_.key_sent, begun);
                w_.drawn_before_key_frame = drawn;
            }
            const double t = seconds_between(w_.opened, Clock::now());
            output.close = output.close || (w_.latency && t > WARM_UP_S + IDLE_S + 2.5) ||
                           t > WARM_UP_S + IDLE_S + 8;
        }

    private:
        std::unique_ptr<ui::WindowClient> inner_;
        Watch &w_;
    };

    WindowOptions options; // in front, with the keyboard
    const int status = run_window(
        options,
        [&](TextureHost &textures) {
            w.opened = Clock::now();
            return std::make_unique<Client>(
                make_app_client(textures, std::nullopt,
                                [&](RttyApp &app, ui::UiState &ui) {
                                    app.source.close_input(); // nothing arrives, sound card or not
                                    if (w.app == nullptr)
                                        keep_the_caret_away(ui);
                                    w.app = &app;
                                    w.ui = &ui;
                                }),
                w);
        },
        &w.counts);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(w.idle_done);
    // The clock's second: about one a second. A window that draws continuously shows 60.
    EXPECT_LE(static_cast<double>(w.idle_drawn) / IDLE_S, 3.0) << w.idle_drawn << " frames";
    ASSERT_TRUE(w.typed);
    ASSERT_TRUE(w.latency.has_value()) << "the typed character never reached the transmit box";
    // At once: well before the next clock second would have brought a frame anyway.
    EXPECT_LT(*w.latency, 0.4);
    EXPECT_TRUE(w.key_frame_drawn);
    std::printf("idle: %.2f frames on screen per second; key to its frame %.3f s\n",
                static_cast<double>(w.idle_drawn) / IDLE_S, *w.latency);
}

// Pixels on screen that a whole repaint paints otherwise, and the rectangle they lie in.
struct Difference {
    std::size_t pixels = 0;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    std::string where() const {
        return pixels == 0
                   ? std::string("none")
                   : std::to_string(pixels) + " pixels that a whole repaint paints " +
                         "otherwise, within x " + std::to_string(x0) + ".." + std::to_string(x1) +
                         ", y " + std::to_string(y0) + ".." + std::to_string(y1);
    }
};

Difference difference(const RgbaImage &shown, const RgbaImage &whole) {
    Difference d;
    if (shown.width != whole.width || shown.height != whole.height) {
        d.pixels = static_cast<std::size_t>(std::max(shown.width, whole.width)) *
                   static_cast<std::size_t>(std::max(shown.height, whole.height));
        d.x1 = std::max(shown.width, whole.width) - 1;
        d.y1 = std::max(shown.height, whole.height) - 1;
        return d;
    }
    d.x0 = whole.width;
    d.y0 = whole.height;
    for (std::size_t i = 0; i < whole.pixels.size(); i += 4) {
        if (std::equal(&shown.pixels[i], &shown.pixels[i] + 3, &whole.pixels[i]))
            continue;
        ++d.pixels;
        const int x = static_cast<int>(i / 4) % whole.width;
        const int y = static_cast<int>(i / 4) / whole.width;
        d.x0 = std::min(d.x0, x);
        d.y0 = std::min(d.y0, y);
        d.x1 = std::max(d.x1, x);
        d.y1 = std::max(d.y1, y);
    }
    return d;
}

// Frames repaint only what changed: after seconds of the demonstration drawn that way, what
// the X server shows must be exactly the whole picture painted afresh. The check comes once the
// signal has stopped and the clock's second is drawn, so both pictures show the same state.
// Both ways of keeping the picture: the back buffer (the software renderer keeps it) and a
// framebuffer of the window's own.
class Repainting : public testing::TestWithParam<bool> {};

TEST_P(Repainting, OnlyTheChangesShowsTheWholePicture) {
#ifndef TELVIK_HAVE_X11
    GTEST_SKIP() << "built without X11";
#endif
    const test::TempAppData data;
    struct Watch {
        Clock::time_point opened = Clock::now();
        bool stopped = false, check = false, asked = false;
        std::optional<RgbaImage> shown, whole;
        WindowCounts counts;
        std::uint64_t drawn_in_demo = 0;
    } w;

    class Client final : public ui::WindowClient {
    public:
        Client(std::unique_ptr<ui::WindowClient> inner, Watch &w)
            : inner_(std::move(inner)), w_(w) {}
        ui::StepChange step(const FrameTime &time) override {
            const ui::StepChange changed = inner_->step(time);
            const double t = seconds_between(w_.opened, Clock::now());
            const auto since_second = time.utc.time_since_epoch() % std::chrono::seconds(1);
            if (w_.stopped && !w_.check && t > 4.0 &&
                since_second > std::chrono::milliseconds(150) &&
                since_second < std::chrono::milliseconds(600)) {
                w_.check = true;
                return ui::StepChange::Layout;
            }
            return changed;
        }
        void frame(ui::FrameInput &input, ui::FrameOutput &output) override {
            if (w_.check && !w_.asked) {
                w_.shown = test::grab_x11_window(glfwGetCurrentContext());
                output.screenshot = true;
                w_.asked = true;
            }
            inner_->frame(input, output);
            if (input.screenshot) {
                w_.whole = std::move(input.screenshot);
                output.close = true;
            }
            output.close = output.close || seconds_between(w_.opened, Clock::now()) > 20;
        }

    private:
        std::unique_ptr<ui::WindowClient> inner_;
        Watch &w_;
    };

    WindowOptions options;
    options.background = true;
    options.own_framebuffer = GetParam();
    run_window(
        options,
        [&](TextureHost &textures) {
            w.opened = Clock::now();
            return std::make_unique<Client>(
                make_app_client(textures, std::nullopt,
                                [&](RttyApp &app, ui::UiState &ui) {
                                    app.source.close_input();
                                    if (w.drawn_in_demo == 0)
                                        keep_the_caret_away(ui);
                                    const double t = seconds_between(w.opened, Clock::now());
                                    if (t < 3.0) {
                                        app.select_source(Source::Demo);
                                        w.drawn_in_demo = w.counts.drawn;
                                    } else if (!w.stopped) {
                                        app.select_source(Source::Soundcard); // nothing arrives
                                        w.stopped = true;
                                    }
                                }),
                w);
        },
        &w.counts);
    ASSERT_TRUE(w.shown && w.whole);
    EXPECT_GT(w.drawn_in_demo, 20u) << "the demonstration was hardly drawn";
    const Difference d = difference(*w.shown, *w.whole);
    EXPECT_EQ(d.pixels, 0u) << d.where();
    if (d.pixels != 0 && std::getenv("TELVIK_KEEP_PICTURES")) {
        write_image("/tmp/telvik-shown.png", *w.shown);
        write_image("/tmp/telvik-whole.png", *w.whole);
    }
}

// What changes the whole window at once: its size (growing, shrinking, one side only, as large
// as the screen) and the theme. Each time, once the window has settled, what the X server shows
// must be the whole picture painted afresh at the new size and in the new colours.
TEST_P(Repainting, EverySizeAndThemeShowsTheWholePicture) {
#ifndef TELVIK_HAVE_X11
    GTEST_SKIP() << "built without X11";
#endif
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool not installed";
    const test::TempAppData data;
    const test::AppDataEnvironment environment(data);
    struct Change {
        const char *what;
        std::function<void(GLFWwindow *, RttyApp &)> apply;
    };
    // As an operator drags the window's corner: a few sizes on the way, from outside while
    // the window draws, the last one the size wanted.
    const auto size = [](int width, int height) {
        return [=](GLFWwindow *window, RttyApp &) {
            int w0 = 0, h0 = 0;
            glfwGetWindowSize(window, &w0, &h0);
            std::string script = "(";
            for (int k = 1; k <= 4; ++k)
                script += fmt::format("xdotool windowsize {} {} {}; sleep 0.03; ",
                                      test::x11_window_id(window), w0 + (width - w0) * k / 4,
                                      h0 + (height - h0) * k / 4);
            (void)std::system((script + ") >/dev/null 2>&1 &").c_str());
        };
    };
    const auto theme = [](GLFWwindow *, RttyApp &app) {
        app.settings.dark = !app.settings.dark;
        ui::apply_theme(app.settings.dark);
    };
    const std::vector<Change> changes{
        {"grown", size(1500, 950)},
        {"shrunk", size(1100, 700)},
        {"wider", size(1300, 700)},
        {"taller", size(1300, 900)},
        // Without a window manager nothing maximizes: then the screen's size stands in.
        {"maximized",
         [](GLFWwindow *window, RttyApp &) {
             glfwMaximizeWindow(window);
             if (glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == 0)
                 if (const GLFWvidmode *mode = glfwGetVideoMode(glfwGetPrimaryMonitor()))
                     glfwSetWindowSize(window, mode->width, mode->height);
         }},
        {"light", theme},
        {"restored, dark",
         [&](GLFWwindow *window, RttyApp &app) {
             glfwRestoreWindow(window);
             size(1360, 860)(window, app);
             theme(window, app);
         }},
    };
    struct Watch {
        std::size_t next = 0;
        Clock::time_point changed = Clock::now(), opened = Clock::now();
        bool check = false, asked = false;
        std::optional<RgbaImage> shown;
        std::vector<std::string> results;
    } w;

    class Client final : public ui::WindowClient {
    public:
        Client(std::unique_ptr<ui::WindowClient> inner, Watch &w, const std::vector<Change> &c,
               RttyApp *&app)
            : inner_(std::move(inner)), w_(w), changes_(c), app_(app) {}
        ui::StepChange step(const FrameTime &time) override {
            const ui::StepChange changed = inner_->step(time);
            if (w_.check || w_.next >= changes_.size() + 1)
                return changed;
            const double since = seconds_between(w_.changed, Clock::now());
            const auto since_second = time.utc.time_since_epoch() % std::chrono::seconds(1);
            // Settled, and well apart from the clock's next second, so that both pictures
            // show the same state.
            if (since < 1.0 || since_second < std::chrono::milliseconds(150) ||
                since_second > std::chrono::milliseconds(600))
                return changed;
            w_.check = true; // the window as it opened first, then after each change
            return ui::StepChange::Layout;
        }
        void frame(ui::FrameInput &input, ui::FrameOutput &output) override {
            GLFWwindow *window = glfwGetCurrentContext();
            if (w_.check && !w_.asked) {
                w_.shown = test::grab_x11_window(window);
                output.screenshot = true;
                w_.asked = true;
            }
            inner_->frame(input, output);
            if (input.screenshot && w_.shown) {
                const Difference d = difference(*w_.shown, *input.screenshot);
                const char *what = w_.next == 0 ? "opened" : changes_[w_.next - 1].what;
                w_.results.push_back(std::string(what) + ": " + d.where());
                if (d.pixels != 0 && std::getenv("TELVIK_KEEP_PICTURES")) {
                    write_image(fmt::format("/tmp/telvik-shown-{}.png", w_.next), *w_.shown);
                    write_image(fmt::format("/tmp/telvik-whole-{}.png", w_.next),
                                *input.screenshot);
                }
                w_.check = w_.asked = false;
                if (w_.next < changes_.size())
                    changes_[w_.next].apply(window, *app_);
                ++w_.next;
                w_.changed = Clock::now();
            }
            output.close = output.close || w_.next > changes_.size() ||
                           seconds_between(w_.opened, Clock::now()) > 60;
        }

    private:
        std::unique_ptr<ui::WindowClient> inner_;
        Watch &w_;
        const std::vector<Change> &changes_;
        RttyApp *&app_;
    };

    WindowOptions options;
    options.background = true;
    options.own_framebuffer = GetParam();
    RttyApp *app = nullptr;
    run_window(options, [&](TextureHost &textures) {
        w.opened = w.changed = Clock::now();
        return std::make_unique<Client>(
            make_app_client(textures, std::nullopt,
                            [&](RttyApp &a, ui::UiState &ui) {
                                a.source.close_input(); // nothing arrives
                                if (app == nullptr)
                                    keep_the_caret_away(ui);
                                app = &a;
                            }),
            w, changes, app);
    });
    ASSERT_EQ(w.results.size(), changes.size() + 1) << "not every change was checked";
    for (const std::string &r : w.results)
        EXPECT_TRUE(r.ends_with(": none")) << r;
}

INSTANTIATE_TEST_SUITE_P(WindowDrawing, Repainting, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &param) {
                             return param.param ? "InAFramebufferOfItsOwn" : "InTheBackBuffer";
                         });

// A file dialog opened inside a frame: the core keeps stepping while it is on screen, keys
// pressed in the window meanwhile still reach the client, and a window that is to close
// withdraws the dialog. The script presses F12 in the window, then Escape, which this client
// answers by closing the window.
TEST(WindowDrawing, AFileDialogKeepsTheCoreSteppingAndTheWindowsKeys) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool not installed";
    setenv("GTK_USE_PORTAL", "0", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    const auto gtk_start = Clock::now();
    if (!init_gtk_dialogs())
        GTEST_SKIP() << "GTK cannot start here";
    const double gtk_init_s = seconds_between(gtk_start, Clock::now());

    struct Watch {
        std::vector<Clock::time_point> steps;
        std::vector<ui::KeyPress> keys;
        bool in_dialog = false, opened = false, answered = false;
        std::optional<std::filesystem::path> answer;
        Clock::time_point called, returned;
    } w;

    class Client final : public ui::WindowClient {
    public:
        explicit Client(Watch &w) : w_(w) {}
        ui::StepChange step(const FrameTime &) override {
            w_.steps.push_back(Clock::now());
            return ui::StepChange::Nothing;
        }
        void frame(ui::FrameInput &input, ui::FrameOutput &output) override {
            if (++frames_ == 3 && !w_.opened) {
                w_.opened = true;
                (void)std::system(
                    "(xdotool search --sync --onlyvisible --name '^Apri$' >/dev/null; sleep 1.5;"
                    " xdotool search --onlyvisible --name '^Telvik$' windowfocus --sync;"
                    " xdotool key F12; sleep 0.5; xdotool key Escape;"
                    // A dialog still there after that is answered, so a fault fails the test
                    // instead of hanging it.
                    " sleep 3; xdotool search --onlyvisible --name '^Apri$' windowfocus --sync"
                    " key Escape) >/dev/null 2>&1 &");
                w_.in_dialog = true;
                w_.called = Clock::now();
                w_.answer = gtk_open_dialog({"WAV", "wav", ""}, input.keep_alive);
                w_.returned = Clock::now();
                w_.in_dialog = false;
                w_.answered = true;
            }
            output.close = output.close || frames_ > 600;
        }
        void keys_while_waiting(const std::vector<ui::KeyPress> &keys) override {
            w_.keys.insert(w_.keys.end(), keys.begin(), keys.end());
            if (std::any_of(keys.begin(), keys.end(),
                            [](const ui::KeyPress &k) { return k.key == ui::KEY_ESCAPE; }))
                glfwSetWindowShouldClose(glfwGetCurrentContext(), GLFW_TRUE);
        }

    private:
        Watch &w_;
        int frames_ = 0;
    };

    WindowOptions options;
    const int status =
        run_window(options, [&](TextureHost &) { return std::make_unique<Client>(w); });
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(w.answered);
    EXPECT_FALSE(w.answer.has_value()) << "a withdrawn dialog chooses nothing";
    const auto has = [&](int key) {
        return std::any_of(w.keys.begin(), w.keys.end(),
                           [key](const ui::KeyPress &k) { return k.key == key; });
    };
    EXPECT_TRUE(has(ui::KEY_F12));
    EXPECT_TRUE(has(ui::KEY_ESCAPE));

    // The steps while the dialog was open: the first one after it was built, and the gaps
    // between them. The transmit pump's queue holds 0.35 s.
    std::vector<Clock::time_point> during;
    std::copy_if(w.steps.begin(), w.steps.end(), std::back_inserter(during),
                 [&](Clock::time_point t) { return t > w.called && t < w.returned; });
    const double open_s = seconds_between(w.called, w.returned);
    ASSERT_GT(open_s, 1.5);
    ASSERT_FALSE(during.empty()) << "no core step in " << open_s << " s of dialog";
    double gap = 0;
    for (std::size_t i = 1; i < during.size(); ++i)
        gap = std::max(gap, seconds_between(during[i - 1], during[i]));
    const double built = seconds_between(w.called, during.front());
    EXPECT_GT(static_cast<double>(during.size()), 0.5 * CORE_STEPS_PER_SECOND * (open_s - built));
    EXPECT_LT(gap, 0.35);
    std::printf("GTK started in %.3f s; dialog open %.2f s: built in %.3f s, then %zu steps, "
                "longest gap %.3f s\n",
                gtk_init_s, open_s, built, during.size(), gap);
}

} // namespace
} // namespace telvik
