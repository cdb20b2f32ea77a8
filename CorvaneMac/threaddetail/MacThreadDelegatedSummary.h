#pragma once

#include "hub/ThreadDelegate.h"
#include "hub/Z5Detail.h"
#include "threaddetail/detail/RowLeaves.h"

#include <QList>
#include <QVariantAnimation>
#include <QWidget>

class MacModelIcon;
class QVBoxLayout;

// What an open thread's agent handed off and recently did, in two sections that open and close:
// the delegates (a count line with a pill per status bucket, then a row per delegate that opens
// its own thread where it can) and the recent activity (the count of events, then the last 12).
// The holder owns both open flags: it sets them, and hears when a header's tap flips one. A tap
// opens or closes a section in 0.16 s, or at once in low-resource mode or with reduced motion.
// Rows are kept by position.
class MacThreadDelegatedSummary final : public QWidget {
    Q_OBJECT

public:
    static constexpr int ToggleMilliseconds = 160;

    explicit MacThreadDelegatedSummary(QWidget* parent = nullptr);

    void setDelegates(const QList<ThreadDelegate>& delegates);
    void setActivity(const QList<Z5Detail::Event>& activity);
    void setTurns(int turns);
    // Whether the holder can open a delegate's thread.
    void setCanOpenDelegates(bool canOpen);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    void setActivityExpanded(bool expanded);
    bool isActivityExpanded() const { return m_activityExpanded; }

    // What a header tap does: flips the flag, tells the holder, and opens or closes the section.
    void toggleExpanded();
    void toggleActivityExpanded();
    // A section is opening or closing now.
    bool isAnimating() const;

    RowButton* delegatesHeader() const { return m_delegatesHeader; }
    RowButton* activityHeader() const { return m_activityHeader; }
    TextView* countLine() const { return m_countLine; }
    SymbolView* delegatesSymbol() const { return m_delegatesSymbol; }
    // The status pills shown, in order active, done, failed.
    QList<QWidget*> pills() const;
    QWidget* delegatesList() const { return m_delegatesList; }
    QWidget* activityList() const { return m_activityList; }
    QWidget* sectionSeparator() const { return m_sectionSeparator; }
    TextView* activityCount() const { return m_activityCount; }
    // The rows built, by position; only the first ones are shown.
    QList<RowButton*> delegateRows() const;
    QList<QWidget*> activityRows() const;

Q_SIGNALS:
    void expandedChanged(bool expanded);
    void activityExpandedChanged(bool expanded);
    void openDelegateRequested(const ThreadDelegate& delegate);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Pill {
        SurfaceBox* box = nullptr;
        DotView* dot = nullptr;
        TextView* count = nullptr;
    };
    struct DelegateRow {
        HairlineView* separator = nullptr;
        RowButton* button = nullptr;
        DotView* halo = nullptr;
        SymbolView* statusSymbol = nullptr;
        QWidget* titleLine = nullptr;
        MacModelIcon* brand = nullptr;
        TextView* title = nullptr;
        TextView* detail = nullptr;
        SurfaceBox* statusBox = nullptr;
        TextView* statusLabel = nullptr;
        SymbolView* chevron = nullptr;
    };
    struct ActivityRow {
        QWidget* row = nullptr;
        SymbolView* symbol = nullptr;
        TextView* text = nullptr;
        TextView* meta = nullptr;
    };

    void buildDelegatesHeader();
    void buildActivityHeader();
    Pill makePill(QWidget* parent);
    DelegateRow makeDelegateRow();
    ActivityRow makeActivityRow();
    void refreshEnvironment();
    void showDelegates();
    void showDelegateRow(DelegateRow& row, const ThreadDelegate& delegate);
    void showActivity();
    void showSections();
    void openSection(QWidget* list, QVariantAnimation& animation, bool open, bool animated);
    bool animates() const;

    QList<ThreadDelegate> m_delegates;
    QList<Z5Detail::Event> m_activity;
    int m_turns = 0;
    bool m_canOpen = false;
    bool m_expanded = false;
    bool m_activityExpanded = false;
    MacControlEnvironment m_environment;
    PaintedSurface m_card;

    QVBoxLayout* m_column;
    QWidget* m_delegatesSection;
    RowButton* m_delegatesHeader = nullptr;
    SymbolView* m_delegatesSymbol = nullptr;
    TextView* m_countLine = nullptr;
    Pill m_pills[3];
    SymbolView* m_delegatesChevron = nullptr;
    QWidget* m_delegatesList;
    QVBoxLayout* m_delegateRowsLayout;
    QList<DelegateRow> m_delegateRows;
    HairlineView* m_sectionSeparator;
    QWidget* m_activitySection;
    RowButton* m_activityHeader = nullptr;
    TextView* m_activityCount = nullptr;
    SurfaceBox* m_activityCountBox = nullptr;
    SymbolView* m_activityChevron = nullptr;
    QWidget* m_activityList;
    QVBoxLayout* m_activityRowsLayout;
    QList<ActivityRow> m_activityRows;
    QVariantAnimation m_delegatesAnimation;
    QVariantAnimation m_activityAnimation;
};
