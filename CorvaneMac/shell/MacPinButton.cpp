#include "shell/MacPinButton.h"

#include "design/MacEnvironmentKeys.h"
#include "design/MacMotion.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"
#include "shell/MacInteractiveRegions.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal UnpinnedTurn = 35;
constexpr qreal GlyphPoints = 11.5;
constexpr qreal Width = 28;
constexpr int RevealMilliseconds = 220;
constexpr int PinMilliseconds = 280;

QString polish(const char* text)
{
    return QCoreApplication::translate("MacPolish", text);
}

}  // namespace

MacButtonFace MacRevealButtonStyle::operator()(const MacButtonState& state,
                                               const MacControlEnvironment& environment) const
{
    MacButtonFace face = base(state, environment);
    face.label = withOpacity(face.label, opacity);
    face.fill = withOpacity(face.fill, opacity);
    face.tint = withOpacity(face.tint, opacity);
    if (face.outline)
        face.outline->colour = withOpacity(face.outline->colour, opacity);
    return face;
}

MacPinButton::MacPinButton(const QString& id, QWidget* parent)
    : MacButton(QString(), MacSecondaryButtonStyle{.icon = true}, parent)
{
    setObjectName(id);
    MacInteractiveRegions::setInteractive(this);
    m_turn = UnpinnedTurn;
    m_reveal.setEasingCurve(MacMotion::easeOut());
    m_reveal.setDuration(RevealMilliseconds);
    connect(&m_reveal, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toReal();
        restyle();
    });
    m_pinTurn.setEasingCurve(MacMotion::easeInOut());
    m_pinTurn.setDuration(PinMilliseconds);
    connect(&m_pinTurn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_turn = value.toReal();
        restyle();
    });
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFocusPolicy(Qt::NoFocus);
    restyle();
    refreshTexts();
}

bool MacPinButton::lowResource() const
{
    return MacEnvironment::value<MacLowResourceKey>(this);
}

// Runs `animation` from `from` to `to`, or jumps there when motion is off.
static void moveTo(QVariantAnimation& animation, qreal from, qreal to, bool animated)
{
    animation.stop();
    animation.setStartValue(from);
    animation.setEndValue(to);
    if (animated && from != to) {
        animation.start();
        return;
    }
    animation.setCurrentTime(animation.duration());
}

void MacPinButton::setPinned(bool pinned)
{
    if (m_pinned == pinned)
        return;
    m_pinned = pinned;
    setSelected(pinned);
    refreshTexts();
    moveTo(m_pinTurn, m_turn, pinned ? 0 : UnpinnedTurn, !lowResource());
    restyle();
}

void MacPinButton::setRevealed(bool revealed)
{
    if (m_revealed == revealed)
        return;
    m_revealed = revealed;
    setAttribute(Qt::WA_TransparentForMouseEvents, !revealed);
    setFocusPolicy(revealed ? Qt::StrongFocus : Qt::NoFocus);
    // A hidden pin neither keeps the keyboard nor draws a ring where nothing shows.
    if (!revealed && hasFocus())
        clearFocus();
    moveTo(m_reveal, m_opacity, revealed ? 1 : 0, !lowResource());
}

void MacPinButton::restyle()
{
    setIcon(macSymbolRotated(m_pinned ? u"pin.fill"_s : u"pin"_s, m_turn));
    const bool pinned = m_pinned;
    const MacButtonStyle secondary = MacSecondaryButtonStyle{.selected = pinned, .icon = true};
    const MacButtonStyle base = [secondary](const MacButtonState& state, const MacControlEnvironment& environment) {
        MacButtonFace face = secondary(state, environment);
        face.font = environment.font(GlyphPoints, QFont::DemiBold);
        face.minimumWidth = environment.scaled(Width);
        return face;
    };
    setButtonStyle(MacRevealButtonStyle{base, m_opacity});
}

void MacPinButton::refreshTexts()
{
    setAccessibleName(m_pinned ? polish("Unpin") : polish("Pin on top"));
    setAccessibleDescription(m_pinned ? polish("Pinned") : QString());
    setToolTip(m_pinned ? polish("Unpin: close when you click elsewhere") : polish("Pin: keep on top where you put it"));
}
