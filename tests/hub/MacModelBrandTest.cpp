#include "hub/MacModelBrand.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacModelBrand, keywordsAreTriedInOrderOverAgentThenModel)
{
    using Brand = MacModelBrand;
    struct Case {
        const char* name;
        std::optional<QString> agent;
        std::optional<QString> model;
        std::optional<Brand> expected;
    };
    const Case cases[] = {
        {"agentAlone", u"Claude"_s, std::nullopt, Brand::claude},
        {"modelTrimmedAndLowered", std::nullopt, u"  GPT-4o "_s, Brand::openai},
        {"agentBeforeModel", u"codex"_s, u"gpt-5"_s, Brand::codex},
        {"antigravityBeforeGemini", u"antigravity"_s, u"gemini-2.5-pro"_s, Brand::antigravity},
        {"modelDecidesWhenAgentMatchesNothing", u"aider"_s, u"claude-sonnet-4"_s, Brand::claude},
        {"geminiBeforeClaudeAcrossTheTexts", u"my-opus"_s, u"gemini"_s, Brand::gemini},
        {"local", u"local"_s, std::nullopt, Brand::ollama},
        {"ollama", std::nullopt, u"Ollama:llama3"_s, Brand::ollama},
        {"neon", u"neon-1"_s, std::nullopt, Brand::antigravity},
        {"carbon", std::nullopt, u"carbon"_s, Brand::antigravity},
        {"deepseek", std::nullopt, u"DeepSeek-R1"_s, Brand::deepseek},
        {"haiku", std::nullopt, u"haiku-3"_s, Brand::claude},
        {"openai", u"OpenAI"_s, std::nullopt, Brand::openai},
        {"otherwiseOther", u"aider"_s, std::nullopt, Brand::other},
        {"lineBreaksTrimmed", u"\n aider\n"_s, u"\t"_s, Brand::other},
        // Joined with a space: "co" + "dex" never reads as "codex".
        {"partsJoinedWithASpace", u"co"_s, u"dex"_s, Brand::other},
        {"fullUnicodeLowerCasing", u"CLAUDE\u0130"_s, std::nullopt, Brand::claude},
        {"bothAbsent", std::nullopt, std::nullopt, std::nullopt},
        {"bothBlank", u" \n"_s, u""_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modelBrand(c.agent, c.model), c.expected);
    }
}

TEST(MacModelBrand, everyBrandButOtherHasAnImage)
{
    EXPECT_EQ(assetName(MacModelBrand::claude), u"BrandClaude"_s);
    EXPECT_EQ(assetName(MacModelBrand::deepseek), u"BrandDeepSeek"_s);
    EXPECT_EQ(assetName(MacModelBrand::openai), u"BrandOpenAI"_s);
    EXPECT_EQ(assetName(MacModelBrand::other), std::nullopt);
    QStringList names;
    for (const MacModelBrand brand : allModelBrands) {
        if (const std::optional<QString> name = assetName(brand))
            names.append(*name);
    }
    EXPECT_EQ(names.size(), 7);
    EXPECT_EQ(names.removeDuplicates(), 0);
}
