/*
 * Presents a voice as a body button, with a preview button beside it when there is a sample and a
 * thin line above it when asked. Changes come in through setFacts(), which stores the facts first,
 * because sizing, layout, painting and the preview button read them from m_facts, and then updates
 * the parts. Clicks leave as signals carrying the voice's id. The preview button is made on first
 * need and afterwards hidden, not deleted.
 */
#include "voices/MacDefaultVoiceRow.h"

#include "design/MacEnvironment.h"
#include "design/MacPalette.h"
#include "design/MacSymbol.h"
#include "platform/StringTable.h"
#include "voices/detail/VoiceButtonAccessible.h"
#include "voices/detail/VoiceRowBody.h"
#include "voices/detail/VoiceRowStyles.h"

#include <QPainter>

using namespace Qt::StringLiterals;

MacDefaultVoiceRow::MacDefaultVoiceRow(QWidget* parent)
    : QWidget(parent)
    , m_body(new VoiceRowBody(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The id is read at the time of the click, since a row can be given other facts after this
    // connection is made.
    connect(m_body, &QAbstractButton::clicked, this, [this] { Q_EMIT chosen(m_facts.id); });
    // The divider follows the appearance.
    MacEnvironment::observe(this, [] {});
    setFacts(m_facts);
}

void MacDefaultVoiceRow::setFacts(const Facts& facts)
{
    // The empty object name marks the constructor's call, which passes m_facts itself; the
    // comparison alone would skip it and leave the body without its first setup.
    const bool first = m_body->objectName().isEmpty();
    if (facts == m_facts && !first)
        return;
    // Must be worked out before m_facts is overwritten on the next line.
    const bool resized = facts.divider != m_facts.divider || facts.showsPreview != m_facts.showsPreview;
    m_facts = facts;
    m_body->setObjectName(u"default-voice-"_s + facts.id);
    m_body->setTexts({facts.name, facts.accent, facts.badge,
                      facts.previewFailed ? std::optional(localized("Couldn’t play preview. Try again.")) : std::nullopt,
                      facts.selected});
    m_body->setInteractive(facts.interactive, facts.enabled);
    // The still row reads as its texts together; the button by the voice's name, its accent as hint.
    QStringList texts{facts.name};
    for (const std::optional<QString>& text : {m_body->texts().accent, m_body->texts().badge, m_body->texts().failure}) {
        if (text)
            texts.append(*text);
    }
    // A still row named Nova with the badge "Not downloaded" reads as "Nova, Not downloaded".
    m_body->setAccessibleName(facts.interactive ? facts.name : texts.join(u", "_s));
    m_body->setAccessibleDescription(facts.interactive ? facts.accent.value_or(QString()) : QString());
    VoiceButtonAccessible::setSelected(m_body, facts.selected);
    VoiceButtonAccessible::setValue(m_body, facts.interactive ? facts.value : QString());
    refreshPreview();
    if (resized)
        updateGeometry();
    // Showing or hiding the preview button changes the body's width while the row's size may stay
    // the same, so no resize event can be relied on.
    placeParts();
    update();
}

void MacDefaultVoiceRow::refreshPreview()
{
    if (!m_facts.showsPreview) {
        if (m_preview)
            m_preview->hide();
        return;
    }
    if (!m_preview) {
        m_preview = new MacButton(QString(), VoiceRowStyles::preview(), this);
        connect(m_preview, &QAbstractButton::clicked, this, [this] { Q_EMIT previewToggled(m_facts.id); });
    }
    m_preview->setObjectName(u"voice-preview-"_s + m_facts.id);
    m_preview->setIcon(macSymbol(m_facts.previewing ? u"stop.fill"_s : u"play.fill"_s));
    m_preview->setAccessibleName(m_facts.previewing ? localized("Stop preview")
                                                    : localized("Preview %1").arg(m_facts.name));
    m_preview->setEnabled(m_facts.enabled);
    m_preview->show();
}

QSize MacDefaultVoiceRow::sizeHint() const
{
    const QSize body = m_body->sizeHint();
    int height = body.height();
    int width = body.width();
    // Testing m_preview alone would keep room for a button that is now hidden.
    if (m_facts.showsPreview && m_preview) {
        height = std::max(height, m_preview->sizeHint().height());
        width += m_preview->sizeHint().width() + int(PreviewTrailingPadding);
    }
    return {width, height + dividerHeight()};
}

QSize MacDefaultVoiceRow::minimumSizeHint() const
{
    return sizeHint();
}

void MacDefaultVoiceRow::resizeEvent(QResizeEvent*)
{
    placeParts();
}

void MacDefaultVoiceRow::placeParts()
{
    const int top = dividerHeight();
    const int height = this->height() - top;
    int bodyWidth = width();
    if (m_facts.showsPreview && m_preview) {
        const QSize side = m_preview->sizeHint();
        // In a row 400 wide and 45 high with a divider and a 28 by 28 button, the button goes to x
        // 400 - 11 - 28 = 361 and y 1 + (44 - 28) / 2 = 9, and the body gets the 361 to its left.
        const int left = width() - int(PreviewTrailingPadding) - side.width();
        m_preview->setGeometry(left, top + (height - side.height()) / 2, side.width(), side.height());
        bodyWidth = left;
    }
    m_body->setGeometry(0, top, bodyWidth, height);
}

void MacDefaultVoiceRow::paintEvent(QPaintEvent*)
{
    // Fills the strip of one pixel that placeParts() leaves free above the body.
    if (m_facts.divider)
        QPainter(this).fillRect(QRect(0, 0, width(), 1), MacPalette::separator.resolve(this));
}
