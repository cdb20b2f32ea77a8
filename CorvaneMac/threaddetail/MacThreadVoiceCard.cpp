/*
 * Shows a voice draft in one of two parts, both built once in the constructor: a waiting row while
 * the draft has no text, and the review content once it has. A new draft, a new destination and a
 * change of the transcript's size or colour all lead to showVoice, which sets the parts again from
 * the stored fields. The buttons and a tap on the transcript only send signals. The card does not
 * alter the draft in response; the result appears when setVoice brings the next one.
 */
#include "threaddetail/MacThreadVoiceCard.h"

#include "contentviews/MacSelectableText.h"
#include "contentviews/StyledTextFormat.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacProgressGlyph.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "talkviews/MacCooldownProgressBar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace Palette = MacThreadPalette;

namespace {

constexpr qreal TranscriptPoints = 12.5;

MacButton* secondaryButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new MacButton(text, MacSecondaryButtonStyle{}, parent);
    button->setObjectName(name);
    return button;
}

// A layout on a widget otherwise takes the style's default margins, which would indent these
// nested rows against their neighbours.
QHBoxLayout* bareRow(QWidget* owner)
{
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

}  // namespace

MacThreadVoiceCard::MacThreadVoiceCard(VoiceDraft voice, QString destination, std::function<QDateTime()> now,
                                       QWidget* parent)
    : QWidget(parent)
    , m_voice(std::move(voice))
    , m_destinationText(std::move(destination))
    , m_now(std::move(now))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(u"thread-voice-card"_s);
    // Both parts must be built before refreshEnvironment or showVoice runs, since those use the
    // child pointers without a test.
    m_column->addWidget(buildWritingRow());
    m_column->addWidget(buildContent());
    MacInteractiveRegions::setInteractive(this);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
    showVoice();
}

QWidget* MacThreadVoiceCard::buildWritingRow()
{
    m_writing = new QWidget(this);
    QHBoxLayout* row = bareRow(m_writing);
    row->setSpacing(10);
    auto* waiting = new TextView({12.5, QFont::Normal}, paletteInk(Palette::secondaryInk), m_writing);
    waiting->setText(localized("Writing down what you said…"));
    // Shares its object name with the Cancel of the review content. The two parts are never shown
    // together, but a search by name among all children finds both.
    m_writingCancel = secondaryButton(localized("Cancel"), u"voice-cancel"_s, m_writing);
    row->addWidget(new MacProgressGlyph(m_writing), 0, Qt::AlignVCenter);
    row->addWidget(waiting, 0, Qt::AlignVCenter);
    // The stretch takes the spare width and pushes Cancel to the far end; the fixed 4 keeps a gap
    // when there is no width to spare.
    row->addSpacing(4);
    row->addStretch(1);
    row->addWidget(m_writingCancel, 0, Qt::AlignVCenter);
    connect(m_writingCancel, &QAbstractButton::clicked, this, &MacThreadVoiceCard::cancelRequested);
    return m_writing;
}

QWidget* MacThreadVoiceCard::buildContent()
{
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);

    m_destinationLine = new QWidget(m_content);
    m_destinationLine->setObjectName(u"voice-destination"_s);
    QHBoxLayout* destination = bareRow(m_destinationLine);
    m_destination = new TextView({11.5, QFont::DemiBold}, paletteInk(Palette::secondaryInk), m_destinationLine);
    destination->addWidget(new SymbolView(u"waveform"_s, 10.5, paletteInk(Palette::secondaryInk), m_destinationLine), 0,
                           Qt::AlignVCenter);
    destination->addWidget(m_destination, 1, Qt::AlignVCenter);

    m_transcript = new MacSelectableText(m_content);
    m_transcript->setObjectName(u"voice-text"_s);
    // Lets eventFilter see the transcript's mouse releases before the transcript handles them.
    m_transcript->installEventFilter(this);

    m_cooldown = new MacCooldownProgressBar(m_now, m_content);
    m_cooldown->setObjectName(u"thread-voice-cooldown"_s);
    m_paused = new TextView({11, QFont::Normal}, paletteInk(Palette::secondaryInk), m_content);
    m_paused->setText(localized("Automatic send paused. Select Send when ready."));
    m_paused->setLines(0);

    m_warning = new QWidget(m_content);
    QHBoxLayout* warning = bareRow(m_warning);
    // Symbol and ink stay empty here: showVoice sets them, with the text, once a warning applies.
    m_warningSymbol = new SymbolView(QString(), 11.5, noInk(), m_warning);
    m_warningText = new TextView({11.5, QFont::Normal}, noInk(), m_warning);
    m_warningText->setLines(0);
    warning->addWidget(m_warningSymbol, 0, Qt::AlignVCenter);
    warning->addWidget(m_warningText, 1, Qt::AlignVCenter);

    m_buttons = new QWidget(m_content);
    QHBoxLayout* buttons = bareRow(m_buttons);
    m_cancel = secondaryButton(localized("Cancel"), u"voice-cancel"_s, m_buttons);
    m_continue = new MacButton(QString(), MacSecondaryButtonStyle{.icon = true}, m_buttons);
    m_continue->setObjectName(u"voice-continue"_s);
    m_continue->setIcon(macSymbol(u"mic.fill"_s));
    // The button shows an icon and no text, so the accessible name is what a screen reader has to
    // speak.
    m_continue->setAccessibleName(localized("Add more"));
    m_continue->setToolTip(localized("Pause countdown and keep speaking to append"));
    m_edit = secondaryButton(localized("Edit"), u"voice-edit"_s, m_buttons);
    m_send = new MacButton(localized("Send"), MacPrimaryButtonStyle{}, m_buttons);
    m_send->setObjectName(u"voice-send"_s);
    for (MacButton* button : {m_cancel, m_continue, m_edit})
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    buttons->addSpacing(4);
    buttons->addStretch(1);
    buttons->addWidget(m_send, 0, Qt::AlignVCenter);
    connect(m_cancel, &QAbstractButton::clicked, this, &MacThreadVoiceCard::cancelRequested);
    connect(m_continue, &QAbstractButton::clicked, this, &MacThreadVoiceCard::continueRequested);
    connect(m_edit, &QAbstractButton::clicked, this, &MacThreadVoiceCard::editRequested);
    connect(m_send, &QAbstractButton::clicked, this, &MacThreadVoiceCard::sendRequested);

    // The casts give the list a single element type. Its order is the order of the parts from top
    // to bottom.
    for (QWidget* part : {m_destinationLine, static_cast<QWidget*>(m_transcript), static_cast<QWidget*>(m_cooldown),
                          static_cast<QWidget*>(m_paused), m_warning, m_buttons})
        column->addWidget(part);
    return m_content;
}

MacThreadVoiceCard::Warning MacThreadVoiceCard::warning(const VoiceDraft& voice)
{
    // A risky draft goes only when the user sends it, and that send confirms it to the hub: the
    // user is told to check it first, as for a draft the tripwire caught.
    if (voice.tripwireRisky || voice.risky)
        return Warning::risky;
    // Reached only when neither risk flag is set, so risk wins over low confidence: a draft that
    // is both risky and uncertain gives Warning::risky, and one line is enough for either.
    return voice.uncertain ? Warning::uncertain : Warning::none;
}

void MacThreadVoiceCard::setVoice(const VoiceDraft& voice)
{
    if (voice == m_voice)
        return;
    m_voice = voice;
    showVoice();
}

void MacThreadVoiceCard::setDestination(const QString& destination)
{
    if (destination == m_destinationText)
        return;
    m_destinationText = destination;
    showVoice();
}

// Works from the stored fields and not from what was shown before, so it can be run again whenever
// one of them changes.
void MacThreadVoiceCard::showVoice()
{
    // The test is for a text being present, not for its length: a draft with an empty string
    // counts as written and shows the review content with a blank transcript.
    const bool written = m_voice.text.has_value();
    m_writing->setVisible(!written);
    m_content->setVisible(written);
    // An end time means that a countdown is running. It decides between the bar and the paused
    // note, between "Send now" and "Send", and whether a tap on the transcript asks for a pause.
    const bool counting = m_voice.ends.has_value();
    m_destination->setText(localized("You said, to %1").arg(m_destinationText));
    // Size and colour travel with the text, which is why refreshEnvironment has to come back here
    // when either changes. While there is no text yet, an empty string stands in; the content is
    // hidden then.
    m_transcript->setText({{m_voice.text.value_or(QString()), {m_transcriptPoints}, rgbaColour(m_transcriptColour), std::nullopt}}, 0);
    m_transcript->setAccessibleName(m_voice.text.value_or(QString()));
    m_cooldown->setVisible(counting);
    // Also runs after a change of destination or text size, and then passes the same end and total
    // as before.
    if (counting)
        m_cooldown->setCountdown(*m_voice.ends, m_voice.cooldownTotal, false);
    // A running countdown hides the note even if the draft is also marked as paused.
    m_paused->setVisible(!counting && m_voice.countdownPaused);
    const Warning shown = warning(m_voice);
    m_warning->setVisible(shown != Warning::none);
    // Skipped when there is no warning: the hidden line keeps its last name, ink and text until
    // the next one replaces them.
    if (shown != Warning::none) {
        const bool risky = shown == Warning::risky;
        // The object name changes with the kind of warning, so a search by name finds the line
        // only under the kind last shown.
        m_warning->setObjectName(risky ? u"voice-risky"_s : u"voice-uncertain"_s);
        m_warningSymbol->setSymbol(risky ? u"exclamationmark.triangle.fill"_s : u"exclamationmark.circle"_s);
        const RowInk ink = paletteInk(risky ? Palette::danger : Palette::warning);
        m_warningSymbol->setInk(ink);
        m_warningText->setInk(ink);
        m_warningText->setText(risky ? localized("Check this one. It only goes when you tap Send.")
                                     : localized("Transcript had low confidence. Check before sending."));
        m_warning->setAccessibleName(m_warningText->text());
    }
    m_send->setText(counting ? localized("Send now") : localized("Send"));
}

// The event type is tested before the cast, because only a mouse event may be read as a
// QMouseEvent. Without a countdown m_voice.ends is empty and a tap sends nothing.
bool MacThreadVoiceCard::eventFilter(QObject* watched, QEvent* event)
{
    // A tap on the transcript pauses a running countdown; selecting text still works.
    if (watched == m_transcript && event->type() == QEvent::MouseButtonRelease && m_voice.ends
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        Q_EMIT pauseRequested();
    // The release is passed on even after a pause request. Returning true instead would keep it
    // from the transcript, which needs it to finish a selection.
    return QWidget::eventFilter(watched, event);
}

void MacThreadVoiceCard::refreshEnvironment()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    setRowMetrics(m_column, environment, 12, 10, 9);
    // These layouts sit on child widgets of their own and take no spacing from m_column, so each
    // one is scaled here. The values replace any fixed spacing set while building.
    m_content->layout()->setSpacing(qRound(environment.scaled(9)));
    m_writing->layout()->setSpacing(qRound(environment.scaled(10)));
    m_destinationLine->layout()->setSpacing(qRound(environment.scaled(5)));
    m_buttons->layout()->setSpacing(qRound(environment.scaled(6)));
    m_warning->layout()->setSpacing(qRound(environment.scaled(5)));
    m_card.resolve({RowShape::rounded(11), surfaceInk(Palette::surface, 1, Palette::raisedCanvas, 0.9),
                    paletteInk(Palette::separator)},
                   environment);
    const QColor transcript = environment.colour(Palette::ink);
    const qreal points = environment.scaled(TranscriptPoints);
    // The size starts at 0, so the first pass always differs, for example 12.5 against 0 at a
    // scale of 1, and gives the transcript its real look. Later passes that change neither value
    // leave the text alone. Both fields must be stored before the call, since showVoice reads
    // them.
    if (transcript != m_transcriptColour || points != m_transcriptPoints) {
        m_transcriptColour = transcript;
        m_transcriptPoints = points;
        showVoice();
    }
}

void MacThreadVoiceCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_card.paint(painter, QRectF(rect()), false);
}
