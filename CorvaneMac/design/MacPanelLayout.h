#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// How the panel shows the persona: portrait beside the text, text only, or collapsed into the
// pill-shaped strip. The raw texts are the stored form.
enum class MacPanelLayout { portrait, textOnly, pill };

// In the order the layout pickers list them.
inline constexpr std::array<MacPanelLayout, 3> allPanelLayouts{
    MacPanelLayout::portrait, MacPanelLayout::textOnly, MacPanelLayout::pill};

QString rawValue(MacPanelLayout layout);
std::optional<MacPanelLayout> panelLayoutFromRaw(QStringView raw);
// "Portrait", "Text only", "Pill strip" from the "MacPolish" table.
QString displayName(MacPanelLayout layout);
