#pragma once

#include "shell/MacPanelState.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class MacPushToTalk;
class QVBoxLayout;

// The one notice under the panel header: the screen-lock refusal of talk on any page, else the
// panel state's inline notice, else, on home, a talk notice with a Close button while the user may
// dismiss it. Gone while a confirmation sheet is shown; takes no clicks while the panel is pinned.
// Shown texts pass the display-text sanitiser, since a talk notice may carry the hub's words.
class MacPanelNoticeLine final : public QWidget {
    Q_OBJECT

public:
    struct Notice {
        // Tells notices apart for their transition: "unlock", "inline:" or "talk:" and the text.
        QString id;
        QString text;
        bool closable = false;

        friend bool operator==(const Notice&, const Notice&) = default;
    };

    // The notice for these inputs, first match winning; none when nothing is to be said.
    static std::optional<Notice> choose(const QString& talkNotice, MacTalkPhase phase,
                                        const std::optional<QString>& inlineNotice, MacPanelPage page);

    // Both must outlive the line.
    MacPanelNoticeLine(MacPushToTalk& talk, MacPanelState& panel, QWidget* parent = nullptr);

    const std::optional<Notice>& shown() const { return m_shown; }
    // The notice's view; none while nothing shows.
    QWidget* noticeView() const { return m_view; }

private:
    void refresh();
    void dismissTalkNotice();

    MacPushToTalk& m_talk;
    MacPanelState& m_panel;
    QVBoxLayout* m_layout;
    std::optional<Notice> m_shown;
    QPointer<QWidget> m_view;
};
