#pragma once

#include "design/MacControlState.h"
#include "hub/SessionCard.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>

class Clock;
class MacAttentionModel;
class MacButton;
class MacPanelState;
class MacThreadModel;
class MacThreadsModel;

// The texts and counts the thread header derives from its models on every refresh. Pure.
namespace MacThreadHeaderTexts {

// The card's display name, with " · " and its disambiguating subtitle when a look-alike is among.
QString title(const SessionCard& card, const QList<SessionCard>& among);
// Agent and machine joined with " · ", else the cleaned origin cut to 256 characters.
QString subtitle(const SessionCard& card);
// Open questions, approvals still pending at `now`, and one for a pending ask.
int questionCount(const MacThreadModel& model, const QDateTime& now);
// The Questions button's help tag.
QString questionsHelp(bool needsYou, int attentionCount);

}  // namespace MacThreadHeaderTexts

// The hover look of the header's borderless icons: a faint ink wash while hovered and, on solid
// surfaces or with increased contrast, a separator outline (70 %, 100 % while hovered).
struct MacThreadHeaderIconModifier {
    bool styled = true;

    void paint(QPainter& painter, const QRectF& rect, const MacControlEnvironment& environment, bool hovering) const;
};

// The open thread's title, and below it agent and machine led by a running dot or an offline mark.
class MacThreadHeaderTitle final : public QWidget {
    Q_OBJECT

public:
    // `model` must outlive the view.
    explicit MacThreadHeaderTitle(MacThreadModel& model, QWidget* parent = nullptr);

    // The cards among which the title must be unique, asked on every refresh.
    void setAmong(std::function<QList<SessionCard>()> among);
    void refresh();

    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }
    enum class Mark { none, running, offline };
    Mark mark() const { return m_mark; }
    qreal titlePoints() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<MacThreadModel> m_model;
    std::function<QList<SessionCard>()> m_among;
    MacControlEnvironment m_environment;
    bool m_accentColours = false;
    QString m_title;
    QString m_subtitle;
    Mark m_mark = Mark::none;
};

// The open thread's buttons: Questions (the "Needs you" page), Replay (the Playback page) and the
// "Thread actions" menu, which is disabled while an action runs.
class MacThreadHeaderActions final : public QWidget {
    Q_OBJECT

public:
    // Every model and the clock must outlive the view; attention may be absent.
    MacThreadHeaderActions(MacThreadModel& model, MacThreadsModel& threads, MacAttentionModel* attention,
                           MacPanelState& panel, const Clock& clock, QWidget* parent = nullptr);
    ~MacThreadHeaderActions() override;

    void refresh();

private:
    QPointer<MacThreadModel> m_model;
    QPointer<MacThreadsModel> m_threads;
    QPointer<MacAttentionModel> m_attention;
    MacPanelState& m_panel;
    const Clock& m_clock;
    QAbstractButton* m_questions = nullptr;
    MacButton* m_replay = nullptr;
    QAbstractButton* m_more = nullptr;
};
