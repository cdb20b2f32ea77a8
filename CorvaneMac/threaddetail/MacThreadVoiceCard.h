#pragma once

#include "hub/ThreadMessage.h"
#include "threaddetail/detail/RowLeaves.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class MacButton;
class MacCooldownProgressBar;
class MacProgressGlyph;
class MacSelectableText;
class QVBoxLayout;

// The voice draft of an open thread under review. While the speech is being written down: a
// waiting line with "Cancel". Then: whom the text is for, the text (a tap on it pauses a running
// countdown), the automatic-send countdown or the note that it is paused, a warning when the draft
// needs a check, and Cancel, Add more, Edit and Send. The card keeps no state of its own: the
// thread model runs the countdown and the holder gives the card each new draft and binds its
// requests to the model. It stays clickable while the panel lets clicks through elsewhere.
class MacThreadVoiceCard final : public QWidget {
    Q_OBJECT

public:
    // `now` gives the wall-clock instant the countdown bar draws at.
    MacThreadVoiceCard(VoiceDraft voice, QString destination,
                       std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc, QWidget* parent = nullptr);

    void setVoice(const VoiceDraft& voice);
    const VoiceDraft& voice() const { return m_voice; }
    void setDestination(const QString& destination);

    // The warning a draft shows, if any.
    enum class Warning { none, risky, uncertain };
    static Warning warning(const VoiceDraft& voice);

    QWidget* writingRow() const { return m_writing; }
    QWidget* draftContent() const { return m_content; }
    TextView* destinationText() const { return m_destination; }
    MacSelectableText* transcript() const { return m_transcript; }
    MacCooldownProgressBar* cooldownBar() const { return m_cooldown; }
    TextView* pausedNote() const { return m_paused; }
    QWidget* warningLine() const { return m_warning; }
    TextView* warningText() const { return m_warningText; }
    MacButton* cancelButton() const { return m_cancel; }
    MacButton* writingCancelButton() const { return m_writingCancel; }
    MacButton* continueButton() const { return m_continue; }
    MacButton* editButton() const { return m_edit; }
    MacButton* sendButton() const { return m_send; }

Q_SIGNALS:
    void sendRequested();
    void cancelRequested();
    void editRequested();
    void continueRequested();
    void pauseRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshEnvironment();
    void showVoice();
    QWidget* buildWritingRow();
    QWidget* buildContent();

    VoiceDraft m_voice;
    QString m_destinationText;
    std::function<QDateTime()> m_now;
    QVBoxLayout* m_column;
    QWidget* m_writing = nullptr;
    MacButton* m_writingCancel = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_destinationLine = nullptr;
    TextView* m_destination = nullptr;
    MacSelectableText* m_transcript = nullptr;
    QColor m_transcriptColour;
    qreal m_transcriptPoints = 0;
    MacCooldownProgressBar* m_cooldown = nullptr;
    TextView* m_paused = nullptr;
    QWidget* m_warning = nullptr;
    SymbolView* m_warningSymbol = nullptr;
    TextView* m_warningText = nullptr;
    QWidget* m_buttons = nullptr;
    MacButton* m_cancel = nullptr;
    MacButton* m_continue = nullptr;
    MacButton* m_edit = nullptr;
    MacButton* m_send = nullptr;
    PaintedSurface m_card;
};
