#include "settings/settings.h"

#include <gtest/gtest.h>

using namespace telvik;

// The skimmer's keys appear only away from their defaults, read back as written, and a fault
// in one of them sets back the skimmer group alone.
TEST(SkimSettings, KeysOnlyAwayFromDefaultsAndFallBackAsAGroup) {
    const std::string defaults = settings_pretty_json(Settings{});
    EXPECT_EQ(defaults.find("skimmer"), std::string::npos);
    EXPECT_EQ(defaults.find("spot_"), std::string::npos);

    Settings s;
    s.skimmer = true;
    s.skimmer_channels = 8;
    s.spot_address = "0.0.0.0";
    s.spot_port = 7373;
    const std::string pretty = settings_pretty_json(s);
    EXPECT_TRUE(pretty.ends_with("  \"skimmer\": true,\n"
                                 "  \"skimmer_channels\": 8,\n"
                                 "  \"spot_address\": \"0.0.0.0\",\n"
                                 "  \"spot_port\": 7373\n"
                                 "}"))
        << pretty;
    EXPECT_EQ(settings_from_json(pretty), s);

    for (const char *bad :
         {R"("skimmer_channels":0)", R"("skimmer_channels":65)", R"("spot_port":0)",
          R"("spot_port":70000)", R"("spot_address":"")", R"("skimmer":"yes")"}) {
        SCOPED_TRACE(bad);
        // The group is on in every case but the one that spoils that very key.
        const std::string on =
            std::string(bad).starts_with(R"("skimmer")") ? "" : R"("skimmer":true,)";
        const auto read =
            settings_from_json(R"({"my_call":"Q9ME","logger_port":12060,)" + on + bad + "}");
        ASSERT_TRUE(read);
        EXPECT_EQ(read->my_call, "Q9ME");
        EXPECT_EQ(read->logger_port, 12060);
        EXPECT_FALSE(read->skimmer);
        EXPECT_EQ(read->skimmer_channels, DEFAULT_SKIMMER_CHANNELS);
        EXPECT_EQ(read->spot_port, 7300);
        EXPECT_EQ(read->spot_address, "127.0.0.1");
    }
}
