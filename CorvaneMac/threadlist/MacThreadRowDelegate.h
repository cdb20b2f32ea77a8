#pragma once

#include "design/MacControlState.h"
#include "design/MacMonospacedDigits.h"
#include "threadlist/MacThreadRow.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>

// Paints the threads page's rows from MacThreadListModel: status glyph, title line (pin, title,
// subtitle chip, offline mark, age, chevron) and detail line (model and device marks, machine and
// agent text, Agent, attention and Archived chips, history warning), with a divider above every row
// but the first. Hover and keyboard focus come from the view's state; a row that cannot open shows
// neither hover nor chevron. Every row has one height, set by the UI scale. Fonts, colours and the
// model and device marks are prepared when the environment changes, so painting only reads them.
class MacThreadRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Room above each row's content where the divider goes.
    static constexpr qreal DividerSlot = 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Prepares the look for `environment`, drawn at `pixelRatio` device pixels per point.
    void setEnvironment(const MacControlEnvironment& environment, qreal pixelRatio);
    const MacControlEnvironment& environment() const { return m_environment; }
    int rowHeight() const { return m_rowHeight; }

    // The rectangle of the row's content below the divider slot, inset for the hover fill.
    static QRectF hoverShape(const QRectF& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct Look {
        QFont title;
        QFont chip;
        std::optional<MacMonospacedDigits> age;
        QFont detail;
        QFont badge;
        QFont warning;
        qreal titleLine = 0;
        qreal detailLine = 0;
        qreal modelSide = 0;
        qreal deviceFrame = 0;
        QHash<int, QPixmap> brands;   // by MacModelBrand
        QHash<int, QPixmap> devices;  // by MacDeviceKind
    };

    void paintGlyph(QPainter& painter, const QRectF& box, const MacThreadRow& row) const;
    void paintTitleLine(QPainter& painter, const QRectF& line, const MacThreadRow& row, bool hovering) const;
    void paintDetailLine(QPainter& painter, const QRectF& line, const MacThreadRow& row) const;
    // A symbol of `side` points centred on `centre`.
    void paintSymbol(QPainter& painter, const QString& name, const QColor& colour, qreal side, QPointF centre) const;
    // A chip of `text` at `left`, vertically centred on `middle`; returns its width.
    qreal paintChip(QPainter& painter, qreal left, qreal middle, const QString& text, const QFont& font,
                    const QColor& ink, const QColor& fill, std::optional<qreal> radius,
                    const QString& symbol = {}) const;
    qreal chipWidth(const QString& text, const QFont& font, bool withSymbol) const;

    MacControlEnvironment m_environment;
    Look m_look;
    qreal m_pixelRatio = 1;
    int m_rowHeight = 0;
};
