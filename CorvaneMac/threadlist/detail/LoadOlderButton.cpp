#include "threadlist/detail/LoadOlderButton.h"

#include "design/MacProgressGlyph.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"

#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal LabelPoints = 12;
// Between the glyph or arrow and the text, as the button spaces an icon.
constexpr qreal IconSpacing = 5;

// An icon that draws nothing, so that the button keeps the glyph's room before its text.
QIcon placeholderIcon()
{
    QPixmap clear(16, 16);
    clear.fill(Qt::transparent);
    return QIcon(clear);
}

}  // namespace

LoadOlderButton::LoadOlderButton(QWidget* parent)
    : MacButton(localized("Load older"),
                [](const MacButtonState& state, const MacControlEnvironment& environment) {
                    MacButtonFace face = MacSecondaryButtonStyle{}(state, environment);
                    face.font = macFont(LabelPoints, QFont::Medium);
                    return face;
                },
                parent)
    , m_glyph(new MacProgressGlyph(this))
{
    setObjectName(u"history-load-more"_s);
    setIcon(macSymbol(u"arrow.down.circle"_s));
    m_glyph->hide();
    MacInteractiveRegions::setInteractive(this);
}

void LoadOlderButton::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    setText(loading ? localized("Loading older…") : localized("Load older"));
    setIcon(loading ? placeholderIcon() : macSymbol(u"arrow.down.circle"_s));
    setEnabled(!loading);
    m_glyph->setVisible(loading);
    updateGeometry();
    placeGlyph();
}

void LoadOlderButton::resizeEvent(QResizeEvent* event)
{
    MacButton::resizeEvent(event);
    placeGlyph();
}

void LoadOlderButton::placeGlyph()
{
    // Where the button draws its icon: the icon and the text centred together.
    const QFontMetricsF metrics(face().font);
    const qreal pair = metrics.ascent() + IconSpacing + metrics.horizontalAdvance(text());
    const qreal iconCentre = width() / 2.0 - pair / 2 + metrics.ascent() / 2;
    const QSize glyph = m_glyph->sizeHint();
    m_glyph->setGeometry(int(iconCentre - glyph.width() / 2.0), (height() - glyph.height()) / 2, glyph.width(),
                         glyph.height());
}
