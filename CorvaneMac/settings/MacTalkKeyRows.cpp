/*
 * Wires the talk key rows to the push-to-talk controller in a loop. A flip, pick or click goes out
 * to the controller, and its change signals come back through refreshEnabled, refreshKey and
 * refreshError, which read the current state instead of a signal's argument. That lets the
 * constructor call the same three once to fill the rows. The controller must not be null, since
 * those first calls dereference it.
 */
#include "settings/MacTalkKeyRows.h"

#include "design/ControlPainting.h"
#include "design/MacButton.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacPanelEdgeMask.h"
#include "design/MacSegmented.h"
#include "design/MacSurfaceFill.h"
#include "design/MacSwitch.h"
#include "design/MacTextButtonStyle.h"
#include "design/MacTextLabel.h"
#include "hub/DisplayText.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNotice.h"
#include "talk/MacPushToTalk.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// The picker offers its segments in this order, and a key left out here gets no segment.
constexpr std::array Keys{MacTalkShortcutKey::rightOption, MacTalkShortcutKey::fnGlobe,
                          MacTalkShortcutKey::rightCommand, MacTalkShortcutKey::controlOptionSpace};

// The chosen key as a small key cap: monospaced text of a fixed size on the control surface.
class KeyBadge final : public QWidget {
public:
    KeyBadge()
    {
        // paintEvent draws from this cached environment, so without the observer the badge would
        // keep its old colours after a change.
        MacEnvironment::observe(this, [this] {
            m_environment = MacControlEnvironment::of(this);
            updateGeometry();
            update();
        });
    }

    // The text is painted rather than held by a label, so the accessible name set here is what a
    // screen reader gets. The width follows the text, hence the geometry update as well as the
    // repaint.
    void setKey(MacTalkShortcutKey key)
    {
        m_text = shortcutBadge(key);
        setAccessibleName(shortcutSpoken(key));
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Padding counts on both sides and toSize rounds to the nearest integer: an advance of
        // 20.3 gives 20.3 + 10 = 30.3, so 30 wide.
        return QSizeF(metrics.horizontalAdvance(m_text) + 2 * HorizontalPadding, metrics.height() + 2 * VerticalPadding)
            .toSize();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = rect();
        MacSurfaceFill{m_environment.glass, MacSurfaceRole::control, m_environment.colour(MacPalette::surface)}.paint(
            painter, MacPanelEdgeMask::roundedRect(shape, Radius), m_environment.appearance);
        ControlPainting::strokeInside(painter, shape, Radius, m_environment.colour(MacPalette::separator), 1);
        painter.setFont(font());
        painter.setPen(m_environment.colour(MacPalette::ink));
        painter.drawText(shape, Qt::AlignCenter, m_text);
    }

private:
    static constexpr qreal HorizontalPadding = 5;
    static constexpr qreal VerticalPadding = 2;
    static constexpr qreal Radius = 6;
    static constexpr qreal Points = 12;

    QFont font() const { return macMonospacedFont(Points, QFont::Normal); }

    QString m_text;
    MacControlEnvironment m_environment;
};

MacTextLabel* hint(const QString& text)
{
    auto* label = new MacTextLabel(text, MacTextLabel::Font::callout, MacPalette::inkSecondary);
    label->wrapping();
    return label;
}

}  // namespace

QString MacTalkKeyRows::segmentTitle(MacTalkShortcutKey key)
{
    // U+2009 is the thin space. Only this copy of the text loses it; the badge keeps its own.
    return shortcutBadge(key).remove(QChar(0x2009));
}

MacTalkKeyRows::MacTalkKeyRows(MacPushToTalk* talk, QWidget* parent)
    : QWidget(parent)
    , m_talk(talk)
    , m_switch(new MacSwitch(localized("Global talk shortcut")))
    , m_badge(new KeyBadge)
    , m_fnHint(hint(localized("If tapping Fn opens Emoji & Symbols, set “Press 🌐 key to” → “Do Nothing” in System "
                              "Settings → Keyboard.")))
    , m_error(new QWidget)
    , m_errorLayout(new QVBoxLayout(m_error))
    , m_register(new MacButton(localized("Register shortcut"), MacTextButtonStyle()))
{
    QList<MacSegmented::Option> options;
    // Each option carries its key as an int. refreshKey must wrap the key the same way for the
    // selection to match an option.
    for (const MacTalkShortcutKey key : Keys)
        options.append({QVariant::fromValue(int(key)), segmentTitle(key)});
    m_picker = new MacSegmented(localized("Talk key"), options);
    m_switch->setObjectName(u"mac-talk-shortcut"_s);
    m_badge->setObjectName(u"mac-talk-shortcut-badge"_s);
    m_picker->setObjectName(u"mac-talk-shortcut-picker"_s);
    m_register->setObjectName(u"mac-talk-shortcut-register"_s);
    for (QWidget* control : {static_cast<QWidget*>(m_switch), static_cast<QWidget*>(m_picker),
                             static_cast<QWidget*>(m_register)})
        MacInteractiveRegions::setInteractive(control);

    auto* toggle = new QHBoxLayout;
    toggle->addWidget(m_switch);
    toggle->addStretch(1);
    toggle->addWidget(m_badge, 0, Qt::AlignVCenter);
    // The container starts with the button alone; refreshError later inserts the notice above it.
    m_errorLayout->setContentsMargins(0, 0, 0, 0);
    m_errorLayout->addWidget(m_register, 0, Qt::AlignLeft);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(toggle);
    rows->addWidget(m_picker);
    rows->addWidget(hint(localized("Tap to record. Hold to finish on release.")));
    rows->addWidget(m_fnHint);
    rows->addWidget(m_error);

    connect(m_switch, &MacSwitch::flipped, m_talk, &MacPushToTalk::setShortcutEnabled);
    // With the controller as context, the connection ends when the controller is destroyed. The
    // picker is a child of these rows, so it also ends with them and the captured pointer is not
    // used afterwards.
    connect(m_picker, &MacSegmented::selectionRequested, m_talk,
            [this](const QVariant& value) { m_talk->setShortcutKey(MacTalkShortcutKey(value.toInt())); });
    connect(m_register, &QAbstractButton::clicked, m_talk, &MacPushToTalk::registerShortcut);
    connect(m_talk, &MacPushToTalk::shortcutEnabledChanged, this, &MacTalkKeyRows::refreshEnabled);
    connect(m_talk, &MacPushToTalk::shortcutKeyChanged, this, &MacTalkKeyRows::refreshKey);
    connect(m_talk, &MacPushToTalk::shortcutErrorChanged, this, &MacTalkKeyRows::refreshError);
    refreshEnabled();
    refreshKey();
    refreshError();
}

// The badge is left alone here, so it still shows the chosen key while the shortcut is off. A
// visible register button stays in place but cannot be pressed.
void MacTalkKeyRows::refreshEnabled()
{
    const bool enabled = m_talk->shortcutEnabled();
    m_switch->setOn(enabled);
    m_picker->setEnabled(enabled);
    m_register->setEnabled(enabled);
}

void MacTalkKeyRows::refreshKey()
{
    const MacTalkShortcutKey key = m_talk->shortcutKey();
    // The member is a plain QWidget because KeyBadge is local to this source file. The cast holds
    // as long as the constructor creates a KeyBadge for it.
    static_cast<KeyBadge*>(m_badge)->setKey(key);
    m_picker->setSelection(QVariant::fromValue(int(key)));
    m_fnHint->setVisible(key == MacTalkShortcutKey::fnGlobe);
}

// Compares the cleaned text, not the raw error, so two errors that read the same after cleaning
// keep one notice. Going from "A" to "B" replaces the notice, "A" to "A" leaves it in place, and
// "A" to no error deletes it and hides the container together with the button.
void MacTalkKeyRows::refreshError()
{
    const std::optional<QString> error = m_talk->shortcutError();
    const std::optional<QString> text = error ? std::optional(sanitizedDisplayText(*error)) : std::nullopt;
    m_error->setVisible(text.has_value());
    if (m_errorNotice && text == m_errorNotice->text())
        return;
    // Another reason is another notice, which assistive technologies announce again.
    delete m_errorNotice;
    // Cleared before the early return below, because errorNotice() hands this pointer out and the
    // next refresh dereferences it.
    m_errorNotice = nullptr;
    if (!text)
        return;
    m_errorNotice = new MacPageNotice(*text);
    m_errorNotice->setObjectName(u"mac-talk-shortcut-error"_s);
    m_errorLayout->insertWidget(0, m_errorNotice);
}
