#pragma once

#include <QString>

#include <array>
#include <optional>

// The family of an agent's model, as the brand icons show it.
enum class MacModelBrand { antigravity, gemini, deepseek, claude, codex, openai, ollama, other };

inline constexpr std::array<MacModelBrand, 8> allModelBrands{
    MacModelBrand::antigravity, MacModelBrand::gemini, MacModelBrand::deepseek, MacModelBrand::claude,
    MacModelBrand::codex,       MacModelBrand::openai, MacModelBrand::ollama,   MacModelBrand::other};

// The brand of an agent and its model: both texts trimmed, lower-cased and joined agent first, then
// searched for each brand's keywords in a fixed order, so the agent decides before the model ("codex"
// with "gpt-5" is `codex`). Anything else is `other`; none when neither text has content.
std::optional<MacModelBrand> modelBrand(const std::optional<QString>& agent, const std::optional<QString>& model);

// The name of the brand's image ("BrandClaude", ...); none for `other`, which shows a symbol.
std::optional<QString> assetName(MacModelBrand brand);
