#pragma once

#include "design/MacButton.h"

#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>

// Picks one value out of a few, shown side by side as segments on a faint rounded tray; the chosen
// segment is filled with the theme's accent. By default the segments share the width equally; a
// Look of their own gives a compact group of segments as wide as their titles. The control shows the selection its owner gives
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

    // The tray and how its segments sit on it. Lengths are fixed points.
    struct Look {
        qreal trayPadding = 2;
        qreal spacing = 2;
        qreal trayRadius = 8;
        // The segments share the width equally; otherwise each is as wide as its title needs.
        bool equalWidths = true;
        // The face of a segment, chosen or not.
        std::function<MacButtonStyle(bool selected)> segmentStyle;

        static Look standard();
    };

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
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSelection();
    void placeSegments();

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
