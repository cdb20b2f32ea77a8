#pragma once

#include "design/MacButton.h"

#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>

// Picks one value out of a few, shown side by side as equal segments on a faint rounded tray; the
// chosen segment is filled with the theme's accent. The control shows the selection its owner gives
// it and keeps no copy of its own: only a segment's own activation, a click (also on the chosen
// one) or Space on a focused segment, emits selectionRequested() with that segment's value; the
// owner stores it and calls setSelection(). The arrow keys never change the selection.
// Values are compared with QVariant equality, so two options may share a value or a title.
class MacSegmented final : public QWidget {
    Q_OBJECT

public:
    struct Option {
        QVariant value;
        QString title;
    };

    // How the tray and its segments are drawn.
    struct Look {
        // The face of a segment, chosen or not.
        std::function<MacButtonStyle(bool selected)> segmentStyle;
        qreal trayRadius = 8;
        // Segments share the tray equally, or each keeps the width its title asks for.
        bool equalWidths = true;
    };
    // Equal segments of MacSegmentStyle on a tray of radius 8.
    static Look standardLook();

    // label names the control for accessibility; it is not drawn.
    MacSegmented(const QString& label, const QList<Option>& options, QWidget* parent = nullptr);
    MacSegmented(const QString& label, const QList<Option>& options, Look look, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QList<Option> options() const { return m_options; }
    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant& value);
    // The segment of the option at index, left to right.
    MacButton* segment(qsizetype index) const { return m_segments.value(index); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The user chose the option with value.
    void selectionRequested(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSelection();
    QSizeF naturalRow() const;

    QString m_label;
    QList<Option> m_options;
    Look m_look;
    QVariant m_selection;
    QList<MacButton*> m_segments;
    MacControlEnvironment m_environment;
};

// The face of one segment.
struct MacSegmentStyle {
    bool selected = false;

    MacButtonFace operator()(const MacButtonState& state, const MacControlEnvironment& environment) const;
};
