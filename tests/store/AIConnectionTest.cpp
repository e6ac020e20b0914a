/*
 * Checks the provider tables and the TAIConnection value type in memory, with no database or
 * network. The first two tests hold the tables together: code strings, preset URLs and help texts
 * are parallel lists, read by the index of the provider. The others follow one connection through
 * its life: a fresh one gets an id and defaults, ApplyProviderDefaults overwrites the fields a
 * preset knows, and Clone and Assign copy content but not identity.
 */
#include "store/AIConnection.h"

#include <gtest/gtest.h>

#include <regex>
#include <string_view>

using namespace zantoro;

namespace {

TEST(AIConnectionTest, ProviderCodesRoundTripAndFallBackToCustom)
{
    // Runs over each index, so two providers sharing a code string fail here: one of them would
    // come back as the other.
    for (int i = 0; i < kProviderCount; ++i) {
        const auto p = static_cast<TAIProvider>(i);
        EXPECT_EQ(StrToProvider(ProviderToStr(p)), p) << i;
    }
    EXPECT_EQ(ProviderToStr(TAIProvider::apDeepSeek), "DeepSeek");
    for (const char* s : {"DeepSeek", "deepseek", "DEEPSEEK", "dEEPsEEK"})
        EXPECT_EQ(StrToProvider(s), TAIProvider::apDeepSeek) << s;
    // Only letter case is forgiven. Blanks are not trimmed, so "DeepSeek " with its trailing space
    // counts as unknown.
    for (const char* s : {"", "Deep Seek", "DeepSeek ", "Unknown", "深度求索"})
        EXPECT_EQ(StrToProvider(s), TAIProvider::apCustom) << s;
}

TEST(AIConnectionTest, PresetsAreSecureUrlsWithTheExpectedPaths)
{
    const char* const paths[] = {"/v1", "/api/paas/v4", "/api/v1", "", "/v1", "/compatible-mode/v1",
                                 "/v1", "/v2",          "/v1"};
    const std::regex host(R"(https://[a-z0-9.-]+\.[a-z]+)");
    // Stops one short of kProviderCount because the custom provider has no URL to match; its empty
    // entry is checked below.
    for (int i = 0; i < kProviderCount - 1; ++i) {
        const std::string url = ProviderDefaultUrls[static_cast<std::size_t>(i)];
        const std::string path = paths[i];
        // Stops the test before size() - size() can wrap around to a huge position, on which
        // substr would throw.
        ASSERT_GE(url.size(), path.size());
        EXPECT_EQ(url.substr(url.size() - path.size()), path) << url;
        // What is left without the path must be scheme and host alone. The pattern has no slash or
        // colon after the scheme, so a port or an unexpected path part fails too.
        EXPECT_TRUE(std::regex_match(url.substr(0, url.size() - path.size()), host)) << url;
    }
    EXPECT_STREQ(ProviderDefaultUrls[ProviderIndex(TAIProvider::apCustom)], "");
    EXPECT_STREQ(ProviderDefaultUrls[ProviderIndex(TAIProvider::apDeepSeek)], "https://api.deepseek.com");
    for (int i = 0; i < 2; ++i) {
        const std::string help = ProviderHelpTexts[static_cast<std::size_t>(i)];
        EXPECT_EQ(help.rfind("访问 https://", 0), 0u) << help;
        EXPECT_NE(help.find(" 注册申请API密钥（API Key）。"), std::string::npos);
    }
    for (int i = 2; i < kProviderCount; ++i)
        EXPECT_STREQ(ProviderHelpTexts[static_cast<std::size_t>(i)], "");
}

TEST(AIConnectionTest, NewConnectionsHaveDistinctGuidIds)
{
    TAIConnection a, b;
    const std::regex guid(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    EXPECT_TRUE(std::regex_match(a.Id, guid)) << a.Id;
    // 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(a.Id.size(), 38u);
    EXPECT_NE(a.Id, b.Id);
    EXPECT_EQ(a.Provider, TAIProvider::apCustom);
    EXPECT_EQ(a.ContextLength, 128);
    EXPECT_EQ(a.Rpm, 0);
}

TEST(AIConnectionTest, ApplyProviderDefaults)
{
    TAIConnection c;
    c.ModelName = "my-model";
    c.Name = "n";
    c.TaskTextLimit = 5;
    c.Provider = TAIProvider::apSiliconFlow;
    // The same object goes through three providers in a row, so each step shows which values of
    // the step before are replaced and which stay.
    c.ApplyProviderDefaults();
    EXPECT_EQ(c.ApiUrl, "https://api.siliconflow.cn/v1");
    // This preset brings no model name, so the user's own stays; the next preset has one and
    // replaces it.
    EXPECT_EQ(c.ModelName, "my-model");
    EXPECT_EQ(c.ContextLength, 64);
    EXPECT_EQ(c.Rpm, 0);

    c.Provider = TAIProvider::apDeepSeek;
    c.ApplyProviderDefaults();
    EXPECT_EQ(c.ModelName, "deepseek-chat");
    EXPECT_EQ(c.Rpm, 60);

    c.Provider = TAIProvider::apCustom;
    c.ApplyProviderDefaults();
    EXPECT_EQ(c.ApiUrl, "");
    // Switching to custom empties the URL but keeps the model name left by the provider before it.
    EXPECT_EQ(c.ModelName, "deepseek-chat");
    EXPECT_EQ(c.ContextLength, 128);
    EXPECT_EQ(c.Rpm, 0);
    EXPECT_EQ(c.Name, "n");
    EXPECT_EQ(c.TaskTextLimit, 5);
}

TEST(AIConnectionTest, CloneAndAssign)
{
    TAIConnection src;
    src.Name = "甲";
    src.Provider = TAIProvider::apZhiPu;
    src.ApiUrl = "https://u";
    src.ApiKey = "k";
    src.ModelName = "m";
    src.ContextLength = 32;
    src.Rpm = 7;
    src.Description = "d";
    src.SortOrder = 3;
    src.IsDefault = true;
    src.TaskTextLimit = 900;

    const auto clone = src.Clone();
    EXPECT_NE(clone->Id, src.Id);
    EXPECT_FALSE(clone->IsDefault);
    // The limit of 900 is not taken over: a clone starts at 0, under a new id and never as the
    // default.
    EXPECT_EQ(clone->TaskTextLimit, 0);
    EXPECT_EQ(clone->Name, "甲");
    EXPECT_EQ(clone->Provider, TAIProvider::apZhiPu);
    EXPECT_EQ(clone->ApiUrl, "https://u");
    EXPECT_EQ(clone->ApiKey, "k");
    EXPECT_EQ(clone->ModelName, "m");
    EXPECT_EQ(clone->ContextLength, 32);
    EXPECT_EQ(clone->Rpm, 7);
    EXPECT_EQ(clone->Description, "d");
    EXPECT_EQ(clone->SortOrder, 3);

    TAIConnection target;
    const std::string id = target.Id;
    target.TaskTextLimit = 11;
    // Assign keeps three things of the target: its id, its own limit (11, not 900) and its default
    // flag.
    target.Assign(&src);
    EXPECT_EQ(target.Id, id);
    EXPECT_EQ(target.TaskTextLimit, 11);
    EXPECT_FALSE(target.IsDefault);
    EXPECT_EQ(target.Name, "甲");
    // A null source changes nothing.
    target.Assign(nullptr);
    EXPECT_EQ(target.Name, "甲");
}

} // namespace
