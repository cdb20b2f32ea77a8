#pragma once

#include "attentionviews/detail/HoverButton.h"
#include "design/MacControlState.h"

#include <QPointer>

class MacAttentionModel;
class MacPanelState;
class MacThreadsModel;
class SymbolTag;

// The home page's row that says how many things wait on the user (inbox threads that need a reply
// and pending tool approvals, all counted as threads) and takes them there: to the one waiting
// thread when it is the only thing waiting and its session is known, else to the needs page. It is
// absent while nothing waits. While the panel is pinned it shows but takes no clicks.
class MacNeedsYouEntry final : public HoverButton {
    Q_OBJECT

public:
    // The models must outlive the row.
    MacNeedsYouEntry(MacAttentionModel* attention, MacThreadsModel* threads, QWidget* parent = nullptr);

    // Waiting threads plus pending approvals, as last counted.
    qsizetype count() const { return m_count; }
    // "One thread needs you", or the count followed by " threads need you".
    static QString label(qsizetype count);
    // The row's action.
    void open();

protected:
    void hoverChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshEnvironment();
    void followPanel(MacPanelState* panel);
    void refreshPin();

    QPointer<MacAttentionModel> m_attention;
    MacThreadsModel* const m_threads;
    QPointer<MacPanelState> m_panel;
    SymbolTag* m_countTag;
    SymbolTag* m_chevron;
    MacControlEnvironment m_environment;
    qsizetype m_count = 0;
};
