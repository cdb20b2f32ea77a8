#pragma once

#include "shell/MacPanelState.h"

#include <QPointer>
#include <QWidget>

class MacButton;
class MacUpdateDot;
class UpdateAvailability;

// The home page's four page tabs: Threads, Needs attention (with the count of what waits and a
// bell in the caution colour while something does), Health and Settings (with the update dot).
// Each opens its page through the panel state with its own identifier as the invoking control.
class HomeTabs final : public QWidget {
    Q_OBJECT

public:
    struct Tab {
        const char* symbol;
        qreal points;
        const char* label;
        MacPanelPage page;
        const char* identifier;
    };

    explicit HomeTabs(QWidget* parent = nullptr);

    // n: threads needing the user plus pending approvals.
    void setAttentionCount(int count);
    int attentionCount() const { return m_count; }
    void setUpdates(UpdateAvailability* updates);

    // The tab of the identifier ("home-threads", "home-attention", "home-health", "home-settings").
    MacButton* tab(const QString& identifier) const;
    QList<MacButton*> tabs() const { return m_tabs; }
    MacUpdateDot* updateDot() const { return m_dot; }
    static QString attentionLabel(int count);
    static QString attentionSymbol(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyleAttention();
    void placeDot();

    QList<MacButton*> m_tabs;
    MacUpdateDot* m_dot = nullptr;
    int m_count = 0;
};
