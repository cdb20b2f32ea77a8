/*
 * Shows a voice draft or a held card answer for review by building the scrolling column anew when
 * the talk controller signals a change. The flags and edit text that must outlive a rebuild stay
 * in this widget, while the child pointers are set afresh each time. User actions change the
 * controller or a flag first and call rebuildColumn() last, which also passes the flags to the
 * bottom part. Scrolling and geometry events take a second path: they queue one report of the
 * draft's frame, and that report starts or pauses the automatic send.
 */
#include "talkviews/MacVoiceReview.h"

#include "design/LayoutMetrics.h"
#include "design/MacButton.h"
#include "design/MacCard.h"
#include "design/MacEnvironment.h"
#include "design/MacRowDivider.h"
#include "platform/StringTable.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPanelConfirmation.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "talk/MacPushToTalk.h"
#include "talkviews/MacRecipientViews.h"
#include "talkviews/MacVoiceReviewBottom.h"
#include "talkviews/TalkText.h"
#include "talkviews/VoiceReviewRules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Before UI scaling; followEnvironment() scales it and converts it to pixels.
constexpr qreal EditorLeastHeight = 105;

// Null when there is no suggestion or it holds no answer. The pointer reaches into the suggestion,
// so use it at once and do not keep it.
const HeldCardAnswer* heldAnswerOf(const MacPushToTalk& talk)
{
    return talk.suggestion() && talk.suggestion()->heldAnswer ? &*talk.suggestion()->heldAnswer : nullptr;
}

// The draft editor's size, font and ink, as the scale and appearance it sees now give them.
void followEnvironment(QPlainTextEdit* editor)
{
    const MacControlEnvironment environment = MacControlEnvironment::of(editor);
    editor->setMinimumHeight(LayoutMetrics::pixels(environment.scaled(EditorLeastHeight)));
    editor->setFont(environment.font(13, QFont::Normal));
    // Starts from the editor's own palette so that the other colour roles stay as they are.
    QPalette colours = editor->palette();
    colours.setColor(QPalette::Text, environment.colour(MacPalette::ink));
    editor->setPalette(colours);
}

}  // namespace

MacVoiceReview::MacVoiceReview(MacPushToTalk* talk, QWidget* parent)
    : QWidget(parent)
    , m_talk(talk)
    , m_viewport(new QScrollArea(this))
    , m_bottom(new MacVoiceReviewBottom(talk, this))
{
    setObjectName(u"voice-review"_s);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    m_viewport->setObjectName(u"voiceDraftViewport"_s);
    m_viewport->setFrameShape(QFrame::NoFrame);
    m_viewport->setWidgetResizable(true);
    m_viewport->viewport()->setAutoFillBackground(false);
    // A resize of the viewport can cover or uncover the draft without the draft itself moving.
    m_viewport->viewport()->installEventFilter(this);
    frame->addWidget(m_viewport, 1);
    frame->addWidget(m_bottom);
    // Scrolling moves the whole column, so the draft label gets no move event of its own.
    // m_framePending merges these calls with those from the event filter.
    connect(m_viewport->verticalScrollBar(), &QScrollBar::valueChanged, this, &MacVoiceReview::scheduleDraftFrame);
    connect(m_viewport->horizontalScrollBar(), &QScrollBar::valueChanged, this, &MacVoiceReview::scheduleDraftFrame);

    // A braced list in a range-for needs one common type, so a signal with other parameters must
    // be connected by itself, as below.
    for (auto signal : {&MacPushToTalk::suggestionChanged, &MacPushToTalk::targetChanged,
                        &MacPushToTalk::lockedRecipientChanged, &MacPushToTalk::reviewErrorChanged})
        connect(m_talk, signal, this, &MacVoiceReview::rebuildColumn);
    connect(m_talk, &MacPushToTalk::draftChanged, this, &MacVoiceReview::rebuildColumn);
    connect(m_talk, &MacPushToTalk::unresolvedDeliveryChanged, this, &MacVoiceReview::rebuildColumn);
    connect(m_talk, &MacPushToTalk::phaseChanged, this, &MacVoiceReview::rebuildColumn);
    connect(m_talk, &MacPushToTalk::panelIsKeyChanged, this, [this](bool key) {
        if (key)
            focusReview();
    });
    MacEnvironment::observe(this, [this] { followPanel(MacEnvironment::value<MacPanelStateKey>(this)); });
    rebuildColumn();
}

void MacVoiceReview::followPanel(MacPanelState* panel)
{
    // Held through a QPointer, so it turns null if the panel state is destroyed; closeChooser()
    // then takes the review as shown.
    m_panel = panel;
}

void MacVoiceReview::rebuildColumn()
{
    // Leaving here keeps the old column and the pointers into it as they were.
    if (m_talk->phase() != MacTalkPhase::choose && m_talk->phase() != MacTalkPhase::sending)
        return;  // the page replaces this review
    // The add methods set just the pointers for what they create, so the rest must be null
    // already. A pointer left over would outlive its widget once the old column is deleted.
    m_draft = nullptr;
    m_editor = nullptr;
    m_recipientCard = nullptr;
    m_chooser = nullptr;
    // Taken out, not deleted: the button whose click rebuilt the column may still be in its handler.
    if (QWidget* old = m_viewport->takeWidget()) {
        // The old draft label and card keep their filters until deletion. That does no harm: a
        // press there no longer matches m_draft, and a geometry event merely queues another
        // report.
        old->removeEventFilter(this);
        old->hide();
        old->deleteLater();
    }
    m_column = new QWidget;
    QVBoxLayout* column = talkPageColumn(m_column);
    // With a held answer m_draft stays null, so the frame report that follows carries no frame.
    if (heldAnswerOf(*m_talk))
        addHeldAnswer(column);
    else
        addDraftReview(column);
    if (const std::optional<QString>& error = m_talk->reviewError()) {
        auto* text = new MacTextLabel(*error, MacTextLabel::Font::callout, MacPalette::danger);
        text->setObjectName(u"voice-review-error"_s);
        text->wrapping();
        column->addWidget(text);
    }
    column->addStretch(1);
    m_column->installEventFilter(this);
    m_viewport->setWidget(m_column);
    // The scroll area fills what it is given; the page's glass shows through instead.
    m_column->setAutoFillBackground(false);
    // The bottom part keeps its own copies of m_editing and m_choosingRecipient. The methods that
    // change them rely on this call to bring Send, Return and the hint into line.
    refreshBottom();
    // The new draft's frame (none while editing) reaches the exposure rule once it is laid out.
    scheduleDraftFrame();
}

void MacVoiceReview::addRecipientSection(QVBoxLayout* column)
{
    const std::optional<SessionCard>& target = m_talk->target();
    // A target shows as a card unless the user asked to change it. Otherwise a chooser is shown,
    // listing all recipient choices if the user opened it, or the verdict's candidates if there is
    // no target yet.
    if (target && !m_choosingRecipient) {
        // Changing needs somewhere to change to: with two choices the button can appear, with one
        // it cannot.
        const bool showsChange = m_talk->recipientChoices().size() >= 2 && m_talk->phase() == MacTalkPhase::choose
            && !m_editing && !m_talk->unresolvedDelivery();
        m_recipientCard = new MacRecipientCard(*target, m_talk->eligibleRecipients(), showsChange,
                                               m_talk->verdictCandidates().size() > 1);
        connect(m_recipientCard, &MacRecipientCard::changeRequested, this, &MacVoiceReview::openChooser);
        column->addWidget(m_recipientCard);
        return;
    }
    const QList<SessionCard> list = m_choosingRecipient ? m_talk->recipientChoices() : m_talk->verdictCandidates();
    m_chooser = new MacRecipientChooser(list, m_talk->eligibleRecipients(), target ? target->id() : QString(),
                                        m_choosingRecipient && target.has_value());
    m_chooser->setRowsEnabled(m_talk->phase() != MacTalkPhase::sending);
    connect(m_chooser, &MacRecipientChooser::chosen, this, &MacVoiceReview::choose);
    connect(m_chooser, &MacRecipientChooser::keepCurrent, this, &MacVoiceReview::closeChooser);
    column->addWidget(m_chooser);
    // Waits for the event loop because the chooser is not yet inside the scroll area. The chooser
    // is the timer's context, so the call is dropped if the chooser is deleted first.
    if (m_choosingRecipient)
        QTimer::singleShot(0, m_chooser, [this] { focusReview(); });
}

void MacVoiceReview::addDraftReview(QVBoxLayout* column)
{
    addRecipientSection(column);

    auto* header = new QHBoxLayout;
    header->addWidget(new MacTextLabel(localized("Voice draft"), MacTextLabel::Font::cardLabel, MacPalette::inkSecondary));
    header->addStretch(1);
    if (!m_talk->unresolvedDelivery()) {
        auto* edit = new MacButton(m_editing ? localized("Done editing") : localized("Edit"), talkAccentTextStyle());
        edit->setObjectName(u"voice-edit"_s);
        edit->setAccessibleName(edit->text());
        edit->setEnabled(m_talk->phase() != MacTalkPhase::sending);
        connect(edit, &QAbstractButton::clicked, this, &MacVoiceReview::toggleDraftEditing);
        header->addWidget(edit);
    }
    column->addLayout(header);

    auto* card = new MacCard;
    card->setObjectName(u"voice-draft-card"_s);
    if (m_editing) {
        m_editor = new QPlainTextEdit(card);
        m_editor->setObjectName(u"voice-draft-editor"_s);
        m_editor->setAccessibleName(localized("Voice draft"));
        // Filled from m_editBuffer rather than the controller's draft, so text typed so far
        // survives a rebuild caused by some other signal. The textChanged connection comes after,
        // so this call does not write back to the buffer.
        m_editor->setPlainText(m_editBuffer);
        m_editor->setFrameShape(QFrame::NoFrame);
        m_editor->viewport()->setAutoFillBackground(false);
        MacEnvironment::observe(m_editor, [editor = m_editor] { followEnvironment(editor); });
        connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { m_editBuffer = m_editor->toPlainText(); });
        card->addWidget(m_editor);
        // Runs once the editor has been placed in the scroll area, and is dropped if that editor
        // is deleted before then.
        QTimer::singleShot(0, m_editor, [editor = m_editor] { editor->setFocus(Qt::OtherFocusReason); });
    } else {
        m_draft = new MacTextLabel(m_talk->draft(), MacTextLabel::Font::headline, MacPalette::ink, card);
        m_draft->setObjectName(u"voice-draft"_s);
        m_draft->selectable();
        // Serves two purposes: a press on the text pauses a running countdown, and geometry events
        // have the frame measured again.
        m_draft->installEventFilter(this);
        // When the card moves, the draft keeps its position inside it and gets no event, so the
        // card is watched too.
        card->installEventFilter(this);
        card->addWidget(m_draft);
    }
    column->addWidget(card);

    if (m_talk->suggestion() && m_talk->suggestion()->tripwireRisky)
        column->addWidget(new MacPageNotice(localized("Review this message before sending.")));
}

void MacVoiceReview::addHeldAnswer(QVBoxLayout* column)
{
    // Dereferenced unchecked: rebuildColumn() calls this method after finding a held answer.
    const HeldCardAnswer& answer = *heldAnswerOf(*m_talk);
    if (const std::optional<SessionCard>& locked = m_talk->lockedRecipient())
        column->addWidget(new MacRecipientCard(*locked, m_talk->eligibleRecipients(), false, false));
    auto* card = new MacCard;
    card->setObjectName(u"voice-held-answer"_s);
    card->addWidget(new MacTextLabel(localized("Held question"), MacTextLabel::Font::cardLabel, MacPalette::inkSecondary));
    auto* question = new MacTextLabel(answer.question, MacTextLabel::Font::headlineSemibold, MacPalette::ink);
    question->selectable();
    card->addWidget(question);
    card->addWidget(new MacRowDivider);
    card->addWidget(new MacTextLabel(localized("Answer"), MacTextLabel::Font::cardLabel, MacPalette::inkSecondary));
    auto* option = new MacTextLabel(answer.option, MacTextLabel::Font::headline, MacPalette::ink);
    option->selectable();
    card->addWidget(option);
    card->addWidget(new MacTextLabel(MacPanelConfirmation::expiresAtText(answer.expiresAt),
                                     MacTextLabel::Font::callout, MacPalette::inkSecondary));
    column->addWidget(card);
}

void MacVoiceReview::toggleDraftEditing()
{
    if (m_editing) {
        // If this signals a draft change at once, rebuildColumn() runs with m_editing still true
        // and fills a new editor from the buffer. Hence the buffer is cleared afterwards and the
        // flag flipped last.
        m_talk->updateDraft(m_editBuffer, true);
        m_editBuffer.clear();
    } else {
        m_talk->pauseAutoSend();
        m_editBuffer = m_talk->draft();
    }
    m_editing = !m_editing;
    rebuildColumn();
}

void MacVoiceReview::openChooser()
{
    m_talk->pauseAutoSend();
    m_choosingRecipient = true;
    rebuildColumn();
}

void MacVoiceReview::choose(const SessionCard& card)
{
    // Set before closing, so that closeChooser() sees the new target when it decides where focus
    // goes.
    m_talk->chooseRecipient(card);
    closeChooser();
}

void MacVoiceReview::closeChooser()
{
    // Worked out before the flag is cleared. It is true when the user opened the chooser and the
    // card that returns can offer a change: a target and two choices give true, a target and one
    // choice false. Picking from the verdict's candidates gives false, and focus goes to Cancel.
    const bool wayBack = m_choosingRecipient && m_talk->recipientChoices().size() >= 2 && m_talk->target().has_value();
    m_choosingRecipient = false;
    rebuildColumn();
    if (!m_talk->panelIsKey())
        return;
    if (!wayBack) {
        m_bottom->cancelButton()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // By the time this runs the panel may have lost key status, a sheet may have opened, or
    // another rebuild may have replaced the card or dropped its button, so each condition is
    // tested again.
    QTimer::singleShot(0, this, [this] {
        const bool reviewShown = !m_panel || (m_panel->page() == MacPanelPage::review && !m_panel->sheet());
        if (m_talk->panelIsKey() && !m_choosingRecipient && reviewShown && m_recipientCard
            && m_recipientCard->changeButton())
            m_recipientCard->changeButton()->setFocus(Qt::OtherFocusReason);
    });
}

void MacVoiceReview::focusReview()
{
    if (!m_talk->panelIsKey() || m_talk->unresolvedDelivery())
        return;
    const QList<SessionCard> choices = m_talk->recipientChoices();
    // Uses the same list that filled the chooser, so the first choice is its first row.
    if (m_choosingRecipient && !choices.isEmpty() && m_chooser) {
        m_chooser->focusRow(choices.first().id());
        return;
    }
    m_bottom->cancelButton()->setFocus(Qt::OtherFocusReason);
}

void MacVoiceReview::refreshBottom()
{
    m_bottom->setViewState(m_editing, m_choosingRecipient);
}

void MacVoiceReview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is placed on the first showing alone; later ones leave it where it is. viewportGone()
    // reads the same flag.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    QTimer::singleShot(0, this, [this] { focusReview(); });
    // Reports made before the widget was visible were discarded, so the frame must be asked for
    // again here.
    scheduleDraftFrame();
}

bool MacVoiceReview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_draft && event->type() == QEvent::MouseButtonPress && m_talk->counting())
        m_talk->pauseAutoSend();
    const bool geometry = event->type() == QEvent::Resize || event->type() == QEvent::Move
        || event->type() == QEvent::Show;
    if (geometry)
        scheduleDraftFrame();
    // The event is passed on, so a press that paused the countdown still begins a text selection.
    return QWidget::eventFilter(watched, event);
}

void MacVoiceReview::scheduleDraftFrame()
{
    // Reported once the layouts that moved the draft have settled, so no passing frame counts.
    if (m_framePending)
        return;
    m_framePending = true;
    // A burst of events yields a single report, run from the event loop.
    QMetaObject::invokeMethod(this, &MacVoiceReview::reportDraftFrame, Qt::QueuedConnection);
}

void MacVoiceReview::reportDraftFrame()
{
    // Cleared first, so the early return below cannot block later reports. It also lets a layout
    // change caused by this report, such as the countdown bar appearing and shrinking the
    // viewport, queue a new one.
    m_framePending = false;
    // Before the page is on screen its sizes mean nothing.
    if (!isVisible())
        return;
    if (!m_draft) {
        draftFrameChanged(std::nullopt);
        return;
    }
    // Viewport coordinates take scrolling into account: a draft 100 px down a column scrolled by
    // 130 px lands at y = -30, which isDraftExposed() rejects.
    const QPoint origin = m_draft->mapTo(m_viewport->viewport(), QPoint(0, 0));
    draftFrameChanged(QRectF(origin, QSizeF(m_draft->size())));
}

void MacVoiceReview::draftFrameChanged(const std::optional<QRectF>& frame)
{
    m_draftBounds = frame;
    // No frame means an open editor or a held answer; the controller's exposure and countdown are
    // left alone.
    if (!m_draftBounds)
        return;
    const bool exposed = isDraftExposed(*m_draftBounds, QSizeF(m_viewport->viewport()->size()));
    m_talk->setDraftExposed(exposed);
    // Called on each report that finds the draft exposed, not just when exposure changes, so the
    // controller gets repeated calls.
    if (exposed)
        m_talk->startCountdown();
    else
        m_talk->pauseAutoSend();
}

void MacVoiceReview::viewportGone()
{
    // A review that never appeared showed no draft; a page being replaced must not stop the
    // countdown of the review shown in its place.
    if (!m_shownOnce)
        return;
    m_talk->setDraftExposed(false);
    m_talk->pauseAutoSend();
}
