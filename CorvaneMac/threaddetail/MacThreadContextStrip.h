#pragma once

#include "hub/MacModelBrand.h"
#include "hub/Z5Detail.h"
#include "threaddetail/detail/RowLeaves.h"

#include <QList>
#include <QWidget>

#include <optional>

class MacModelIcon;
class QHBoxLayout;
class QVBoxLayout;

// Where and how the agent of an open thread works: the model (or the agent's name), the branch
// and the runtime mode as chips, and the first three pull requests as chips that copy their link.
// It shows nothing (and asks for no room) when the detail has none of these; the holder reads
// isShown(). A copied chip says so for 1.5 s; a second chip copied meanwhile takes the feedback
// over, and copying the same chip again does not lengthen it.
class MacThreadContextStrip final : public QWidget {
    Q_OBJECT

public:
    static constexpr int MaximumPullRequests = 3;
    static constexpr int CopiedMilliseconds = 1500;

    explicit MacThreadContextStrip(QWidget* parent = nullptr);

    void setDetail(const Z5Detail& detail);
    void setBrand(std::optional<MacModelBrand> brand);
    std::optional<MacModelBrand> brand() const { return m_brand; }
    bool isShown() const { return m_shown; }

    // Copies the pull request's link, when it has one that is not empty, and shows it copied.
    void copyPullRequestLink(const Z5Detail::PullRequest& pullRequest);
    std::optional<qint64> copiedPRNumber() const { return m_copiedPRNumber; }

    // The detail's texts, trimmed; none when blank.
    static std::optional<QString> contextModelLabel(const Z5Detail& detail);
    static std::optional<QString> contextBranchLabel(const Z5Detail& detail);
    static std::optional<QString> contextRuntimeLabel(const Z5Detail& detail);
    // "#42", or "#42 · open" with the cleaned state.
    static QString pullRequestLabel(const Z5Detail::PullRequest& pullRequest);

    // The chips shown, for tests and screen readers.
    SurfaceBox* modelChip() const { return m_modelChip; }
    SurfaceBox* branchChip() const { return m_branchChip; }
    SurfaceBox* runtimeChip() const { return m_runtimeChip; }
    TextView* modelText() const { return m_modelText; }
    TextView* branchText() const { return m_branchText; }
    TextView* runtimeText() const { return m_runtimeText; }
    MacModelIcon* brandIcon() const { return m_brandIcon; }
    // The pull-request chips shown, in order.
    QList<RowButton*> pullRequestChips() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct PullRequestChip {
        RowButton* button = nullptr;
        SymbolView* symbol = nullptr;
        TextView* text = nullptr;
    };

    void refreshEnvironment();
    void showFacts();
    void showPullRequests();
    void showPullRequest(PullRequestChip& chip, const Z5Detail::PullRequest& pullRequest);
    void setCopiedPRNumber(std::optional<qint64> number);

    Z5Detail m_detail;
    std::optional<MacModelBrand> m_brand;
    std::optional<qint64> m_copiedPRNumber;
    bool m_shown = false;
    QVBoxLayout* m_column;
    QHBoxLayout* m_facts;
    QHBoxLayout* m_pullRequestRow;
    SurfaceBox* m_modelChip;
    SurfaceBox* m_branchChip;
    SurfaceBox* m_runtimeChip;
    MacModelIcon* m_brandIcon = nullptr;
    TextView* m_modelText;
    TextView* m_branchText;
    TextView* m_runtimeText;
    QWidget* m_pullRequestBox;
    QList<PullRequestChip> m_pullRequestChips;
    PaintedSurface m_card;
};
