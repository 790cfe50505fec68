/*
 * Feeds synthetic RTTY audio through ReceivePipeline and compares the decoded text and the final
 * Mark. Signals come from a Modulator, with seeded noise where tuning matters, so each run hears
 * the same samples. The pipeline appends to the string it is given and keeps its tuning in
 * settings, which AFC may change.
 */
#include "app/receive_pipeline.h"
#include "dsp/gaussian_noise.h"
#include "dsp/modulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvik::test {
namespace {

// A signal 45 Hz above the receiver's Mark: RY to settle on, then the text.
std::vector<float> off_tune_signal(std::string_view text) {
    Modulator m;
    m.mark = 2125.0 + 45.0;
    m.start();
    m.queue_text("RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY\n");
    m.queue_text(text);
    std::uint64_t rng = 12345;
    std::vector<float> out;
    // Goes on after the last code until a whole second is full, which gives the receiver a tail to
    // finish on: a queue that empties at sample 100000 is padded to 110250.
    while (m.queued() > 0 || out.size() % 11025 != 0)
        out.push_back(static_cast<float>(0.35 * (0.2 * gaussian(rng) + m.next())));
    return out;
}

constexpr std::string_view TEXT = "CQ CQ DE Q9TEST Q9TEST K\nTHE QUICK BROWN FOX 0123456789\n";

TEST(ReceivePipeline, AfcPullsInAnOffTuneSignal) {
    const auto signal = off_tune_signal(TEXT);
    ReceivePipeline rx(DemodSettings{});
    std::string text;
    rx.feed(signal, text);
    // Only the end is compared, because the RY lead may be garbled while AFC is still pulling in.
    EXPECT_TRUE(text.ends_with(TEXT)) << text;
    EXPECT_NEAR(rx.settings.mark, 2170.0, 3.0);
    EXPECT_EQ(rx.receiver.settings.mark, rx.settings.mark);
}

// The Marks are compared exactly, so AFC must depend on the samples alone and not on how often
// feed is called. The last piece is cut to what remains.
TEST(ReceivePipeline, TextDoesNotDependOnBlockSizes) {
    const auto signal = off_tune_signal(TEXT);
    ReceivePipeline whole(DemodSettings{}), pieces(DemodSettings{});
    std::string a, b;
    whole.feed(signal, a);
    const std::span<const float> all(signal);
    for (std::size_t pos = 0; pos < all.size(); pos += 333)
        pieces.feed(all.subspan(pos, std::min<std::size_t>(333, all.size() - pos)), b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(whole.settings.mark, pieces.settings.mark);
}

TEST(ReceivePipeline, WithoutAfcTheMarkStays) {
    DemodSettings demod;
    demod.afc = false;
    ReceivePipeline rx(demod);
    std::string text;
    rx.feed(off_tune_signal(TEXT), text);
    EXPECT_EQ(rx.settings.mark, 2125.0);
}

TEST(ReceivePipeline, FiguresTableIsTheCallersChoice) {
    Modulator m;
    m.encoder.codeset = CodeSet::Ita2;
    m.start();
    m.queue_text("RYRYRYRYRY 1+1=2\n");
    std::vector<float> signal;
    while (m.queued() > 0 || signal.size() % 11025 != 0)
        signal.push_back(static_cast<float>(0.5 * m.next()));
    // The same codes read through either table.
    for (const auto &[set, expected] :
         {std::pair{CodeSet::Ita2, " 1+1=2\n"}, std::pair{CodeSet::Us, " 1\"1;2\n"}}) {
        ReceivePipeline rx(DemodSettings{}, set, true);
        std::string text;
        rx.feed(signal, text);
        EXPECT_TRUE(text.ends_with(expected)) << text;
    }
}

} // namespace
} // namespace telvik::test
