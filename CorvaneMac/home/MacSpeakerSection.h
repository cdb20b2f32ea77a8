#pragma once

#include "hub/Pairing.h"
#include "platform/CancelToken.h"
#include "shell/MacScreenReaderAlert.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class MacAppearancePreferences;
class MacHubModel;
class MacPanelState;
class MacSymbolLabel;
class ScreenReaderStatus;
class SpeakerFoldButton;

// The "Speaker output" row of the home page: the hub's selected speaker with its kind symbol, as
// the button (identifier "speaker-fold") that opens and closes the speaker picker through the
// panel state. Before the first hub state it reads "Waiting…", and "No speaker" while the hub
// cannot be reached or failed. While the hub switches speakers it shows the device being switched
// to with a progress glyph. A change of speaker is announced to a running screen reader while the
// panel shows the home page. The hub model is observed, never owned; the panel state, the
// appearance settings and the screen reader come from the environment.
class MacSpeakerSection final : public QWidget {
    Q_OBJECT

public:
    enum class Content { waiting, noSpeaker, speaker };

    explicit MacSpeakerSection(MacHubModel* hub, QWidget* parent = nullptr);

    // The speaker button while the hub is reachable and has a state; else the placeholder row.
    static Content contentFor(bool reachable, bool hasState, bool hasError);
    Content content() const { return m_content; }
    // The button (present while the content is `speaker`) and the placeholder row.
    SpeakerFoldButton* button() const { return m_button; }
    MacSymbolLabel* placeholder() const { return m_placeholder; }

    // Opens the picker, or closes it and folds its list. Opening drops a focus request for the
    // button itself, so focus does not jump back to it.
    void togglePicker();

Q_SIGNALS:
    // Follows every announcement posted to a screen reader.
    void announced(const QString& text);

private:
    void followEnvironment();
    void followPanel(MacPanelState* panel);
    void refresh();
    void speakerChanged();
    void focusRequested(const std::optional<QString>& id);

    MacHubModel* const m_hub;
    QPointer<MacPanelState> m_panel;
    QPointer<const ScreenReaderStatus> m_screenReader;
    MacSymbolLabel* m_placeholder;
    SpeakerFoldButton* m_button;
    Content m_content = Content::waiting;
    std::optional<QString> m_speaker;  // the state's speaker as last seen; none without a state
    MacScreenReaderAlert m_alert;
};

// Closes the picker after a choice: the picker and its full list close, and the speakers count as
// folded in the appearance settings (stored under "mac.speakersFolded") when they are given.
void foldSpeakers(MacPanelState& panel, MacAppearancePreferences* appearance);

// Switches the hub's speaker to `id` only while the hub is still paired with `pairing`; the check
// and the start of the switch happen without a wait in between. Failures are the hub model's to
// report. Nothing happens once the model is gone or the token is cancelled.
QCoro::Task<> switchChosenSpeaker(QPointer<MacHubModel> hub, Pairing pairing, QString id, CancelToken token);
