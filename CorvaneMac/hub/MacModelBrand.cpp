#include "hub/MacModelBrand.h"

#include "platform/TextHelpers.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

struct BrandKeywords {
    MacModelBrand brand;
    std::initializer_list<QLatin1StringView> keywords;
};

// Tried in this order; the first keyword found decides.
const BrandKeywords Keywords[] = {
    {MacModelBrand::antigravity, {"antigravity"_L1, "neon"_L1, "carbon"_L1}},
    {MacModelBrand::gemini, {"gemini"_L1}},
    {MacModelBrand::deepseek, {"deepseek"_L1}},
    {MacModelBrand::claude, {"claude"_L1, "opus"_L1, "sonnet"_L1, "haiku"_L1}},
    {MacModelBrand::codex, {"codex"_L1}},
    {MacModelBrand::openai, {"openai"_L1, "gpt"_L1}},
    {MacModelBrand::ollama, {"local"_L1, "ollama"_L1}},
};

}  // namespace

std::optional<MacModelBrand> modelBrand(const std::optional<QString>& agent, const std::optional<QString>& model)
{
    QStringList parts;
    for (const std::optional<QString>& text : {agent, model}) {
        if (const std::optional<QString> part = trimmedNonEmpty(text))
            parts.append(part->toLower());
    }
    if (parts.isEmpty())
        return std::nullopt;
    const QString joined = parts.join(u' ');
    for (const BrandKeywords& entry : Keywords) {
        for (const QLatin1StringView keyword : entry.keywords) {
            if (joined.contains(keyword))
                return entry.brand;
        }
    }
    return MacModelBrand::other;
}

std::optional<QString> assetName(MacModelBrand brand)
{
    switch (brand) {
    case MacModelBrand::antigravity:
        return u"BrandAntigravity"_s;
    case MacModelBrand::gemini:
        return u"BrandGemini"_s;
    case MacModelBrand::deepseek:
        return u"BrandDeepSeek"_s;
    case MacModelBrand::claude:
        return u"BrandClaude"_s;
    case MacModelBrand::codex:
        return u"BrandCodex"_s;
    case MacModelBrand::openai:
        return u"BrandOpenAI"_s;
    case MacModelBrand::ollama:
        return u"BrandOllama"_s;
    case MacModelBrand::other:
        return std::nullopt;
    }
    Q_UNREACHABLE();
}
