#pragma once

#include "attentionviews/detail/HoverButton.h"
#include "design/MacControlState.h"

#include <QHash>
#include <QPixmap>

#include <functional>
#include <optional>

// What an answer row is drawn with in one state.
struct AnswerRowFace {
    QColor fill;
    QColor border;
    QColor title;
    QFont titleFont;
    QColor leadingSymbol;
    QColor trailingSymbol;
};

struct AnswerRowState {
    bool hovering = false;
    bool chosen = false;
};

// Turns a state in an environment into a face; each kind of answer row has its own.
using AnswerRowStyle = std::function<AnswerRowFace(const AnswerRowState&, const MacControlEnvironment&)>;

// The fixed metrics of a kind of answer row, in points.
struct AnswerRowMetrics {
    qreal horizontalPadding = 10;
    qreal verticalPadding = 6.5;
    qreal minimumHeight = 0;
    qreal spacing = 8;
    qreal leadingPoints = 12;   // the leading symbol, when there is one
    qreal trailingPoints = 10;  // the trailing symbol, when there is one
    // The leading symbol sits at the top, one point down, instead of centred.
    bool leadingAtTop = false;
};

// One answer of a question as a full-width button: an optional leading symbol, the answer wrapped
// over as many lines as it needs with an optional muted detail under it, and an optional trailing
// symbol, on a rounded fill with an outline inside its edge. The whole rounded rectangle takes the
// click. Accessibility reads it as a button named by its answer (an "&" in it is an ampersand, never
// a keyboard mnemonic), or by its position when the answer is blank, checked while it is chosen.
class AnswerRow : public HoverButton {
    Q_OBJECT

public:
    // `position` is the answer's place among its question's answers, 0 for the first.
    AnswerRow(const QString& answer, qsizetype position, const std::optional<QString>& detail,
              AnswerRowMetrics metrics, AnswerRowStyle style, QWidget* parent = nullptr);

    void setAnswer(const QString& answer, qsizetype position);
    const QString& answer() const { return m_answer; }
    void setDetail(const std::optional<QString>& detail);
    void setLeadingSymbol(const QString& name);
    void setTrailingSymbol(const QString& name);
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }
    const AnswerRowFace& face() const { return m_face; }
    const QString& detail() const { return m_detail; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hoverChanged() override { refresh(); }
    void nextCheckState() override {}

private:
    void refresh();
    // The rectangles of the texts, the symbols' side and where they sit, for a row `width` wide.
    struct Layout {
        QRectF leading;
        QRectF title;
        QRectF detail;
        QRectF trailing;
        qreal height = 0;
    };
    Layout layoutFor(qreal width) const;

    const AnswerRowMetrics m_metrics;
    const AnswerRowStyle m_style;
    QString m_answer;
    QString m_detail;
    QString m_leadingName;
    QString m_trailingName;
    bool m_chosen = false;
    MacControlEnvironment m_environment;
    AnswerRowFace m_face;
    QFont m_detailFont;
    QPixmap m_leading;
    QPixmap m_trailing;
    Layout m_layout;  // for the current width
    // Heights by width: layouts ask again and again, and each answer lays out text.
    mutable QHash<int, int> m_heightForWidth;
};
