#include "talkviews/MacTalkCapture.h"

#include "design/MacButton.h"
#include "design/MacCard.h"
#include "design/MacPanelFooter.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacProgressGlyph.h"
#include "design/MacSecondaryButtonStyle.h"
#include "platform/StringTable.h"
#include "talk/MacPushToTalk.h"
#include "talkviews/MacRecipientViews.h"
#include "talkviews/MacTalkKey.h"
#include "talkviews/MacVoiceLiveCaptureCard.h"
#include "talkviews/TalkText.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MacTalkCapture::MacTalkCapture(MacPushToTalk* talk, MacTalkPhase phase, QWidget* parent)
    : QWidget(parent)
    , m_talk(talk)
    , m_phase(phase)
{
    setObjectName(u"talk-capture"_s);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(makeBody(), 1);
    frame->addWidget(makeFooter());
}

QWidget* MacTalkCapture::makeBody()
{
    auto* content = new QWidget;
    QVBoxLayout* column = talkPageColumn(content);
    switch (m_phase) {
    case MacTalkPhase::permission: {
        addRecipientLine(column, true);
        auto* consent = new MacTextLabel(localized("Corvane records when you use Talk. The clip goes to your paired hub to "
                                                "prepare a message for your review."),
                                      MacTextLabel::Font::headline, MacPalette::inkSecondary);
        consent->setObjectName(u"talk-consent"_s);
        consent->wrapping();
        column->addWidget(consent);
        break;
    }
    case MacTalkPhase::opening:
        addProgressRow(column, localized("Opening microphone…"));
        addRecipientLine(column, true);
        break;
    case MacTalkPhase::recording:
        // The key and the live card stay at the top, never scrolled away.
        m_key = new MacTalkKey(m_talk, m_talk->lockedRecipient());
        column->addWidget(m_key);
        m_live = new MacVoiceLiveCaptureCard(false);
        m_live->setLevel(m_talk->liveLevel());
        m_live->setPartial(m_talk->livePartial());
        m_live->setContinuing(m_talk->isContinuing());
        connect(m_talk, &MacPushToTalk::liveLevelChanged, m_live, &MacVoiceLiveCaptureCard::setLevel);
        connect(m_talk, &MacPushToTalk::livePartialChanged, m_live, &MacVoiceLiveCaptureCard::setPartial);
        connect(m_talk, &MacPushToTalk::isContinuingChanged, m_live, &MacVoiceLiveCaptureCard::setContinuing);
        column->addWidget(m_live);
        column->addStretch(1);
        return content;
    case MacTalkPhase::thinking:
        addProgressRow(column, localized("Transcribing…"));
        addPartialCard(column);
        addRecipientLine(column, false);
        break;
    default:
        break;
    }
    auto* body = new QScrollArea;
    body->setObjectName(u"talk-body"_s);
    body->setFrameShape(QFrame::NoFrame);
    body->setWidgetResizable(true);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->viewport()->setAutoFillBackground(false);
    body->setWidget(content);
    // The scroll area fills what it is given; the page's glass shows through instead.
    content->setAutoFillBackground(false);
    return body;
}

QWidget* MacTalkCapture::makeFooter()
{
    auto* footer = new MacPanelFooter;
    m_escape = new MacTextLabel(localized("Esc cancels"), MacTextLabel::Font::callout, MacPalette::inkSecondary, footer);
    m_escape->setObjectName(u"talk-escape-hint"_s);
    m_escape->setVisible(m_talk->shortcutEscapeHeld());
    connect(m_talk, &MacPushToTalk::shortcutEscapeHeldChanged, m_escape, &QWidget::setVisible);
    footer->addWidget(m_escape);
    footer->contentLayout()->addStretch(1);
    m_cancel = new MacButton(localized("Cancel"), MacSecondaryButtonStyle());
    m_cancel->setObjectName(u"talk-cancel"_s);
    m_cancel->setAccessibleName(m_cancel->text());
    connect(m_cancel, &QAbstractButton::clicked, m_talk, &MacPushToTalk::cancel);
    footer->addWidget(m_cancel);
    if (m_phase == MacTalkPhase::permission) {
        m_allow = new MacButton(localized("Allow microphone"), MacPrimaryButtonStyle());
        m_allow->setObjectName(u"talk-allow-microphone"_s);
        m_allow->setAccessibleName(m_allow->text());
        connect(m_allow, &QAbstractButton::clicked, m_talk, &MacPushToTalk::requestMicrophoneIfNeeded);
        footer->addWidget(m_allow);
    }
    return footer;
}

void MacTalkCapture::addRecipientLine(QLayout* column, bool sayWhoWhenNone)
{
    const std::optional<SessionCard>& recipient = m_talk->lockedRecipient();
    if (recipient) {
        column->addWidget(new MacRecipientCard(*recipient, m_talk->eligibleRecipients(), false, false));
        return;
    }
    if (!sayWhoWhenNone)
        return;
    auto* sayWho = new MacTextLabel(localized("Say who it’s for"), MacTextLabel::Font::headline, MacPalette::inkSecondary);
    sayWho->setObjectName(u"talk-say-who"_s);
    column->addWidget(sayWho);
}

void MacTalkCapture::addProgressRow(QLayout* column, const QString& text)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new MacProgressGlyph);
    auto* label = new MacTextLabel(text, MacTextLabel::Font::headline, MacPalette::ink);
    label->setObjectName(u"talk-progress"_s);
    row->addWidget(label, 1);
    static_cast<QVBoxLayout*>(column)->addLayout(row);
}

void MacTalkCapture::addPartialCard(QLayout* column)
{
    auto* card = new MacCard(column->parentWidget());
    card->setObjectName(u"talk-partial-card"_s);
    auto* partial = new MacTextLabel(m_talk->livePartial(), MacTextLabel::Font::callout, MacPalette::inkSecondary, card);
    partial->setObjectName(u"voice-live-partial"_s);
    partial->wrapping();
    card->addWidget(partial);
    card->setVisible(!m_talk->livePartial().isEmpty());
    connect(m_talk, &MacPushToTalk::livePartialChanged, card, [card, partial](const QString& text) {
        partial->setText(text);
        card->setVisible(!text.isEmpty());
    });
    column->addWidget(card);
}

void MacTalkCapture::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce || m_phase != MacTalkPhase::opening)
        return;
    m_shownOnce = true;
    // Yields once, so the opening content is on screen before the microphone starts; a page
    // replaced meanwhile (cancelled, phase moved on) takes the call with it.
    QTimer::singleShot(0, this, [this] {
        if (m_talk->phase() == MacTalkPhase::opening)
            m_talk->beginRecording();
    });
}
