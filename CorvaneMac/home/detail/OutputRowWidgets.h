#pragma once

#include "design/MacValueButton.h"
#include "hub/HubState.h"

#include <functional>
#include <optional>

class MacProgressGlyph;

// One row of the speaker picker: the device's kind symbol, its name and its status (or a progress
// glyph and "Switching…" while a switch to it runs), with a check mark when it is the selected
// speaker. Sizes are fixed: a 15-point symbol in a 22-point frame, the name at 13.5 points, the
// status at 11.5, at least 34 high. The list holds keyboard focus, not the row: the list marks
// the row its arrow keys point at with a focus ring.
class OutputRow final : public MacValueButton {
    Q_OBJECT

public:
    struct Facts {
        QString name;
        QString status;
        std::optional<DeviceKindBadge> badge;
        bool selected = false;
        bool online = false;
        bool requested = false;
        bool thisComputer = false;

        bool operator==(const Facts&) const = default;
    };

    explicit OutputRow(QWidget* parent = nullptr);

    const Facts& facts() const { return m_facts; }
    void setFacts(const Facts& facts);
    bool ring() const { return m_ring; }
    void setRing(bool ring);

    QColor iconColour() const;
    QColor nameColour() const;
    QColor statusColour() const;
    // Only for a selected row.
    QColor checkmarkColour() const;
    MacProgressGlyph* progress() const { return m_progress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Parts {
        QRectF icon;
        QRectF name;
        QRectF status;  // the progress glyph or the status text
        QRectF mark;    // the check mark, or the text after the glyph
    };

    Parts parts() const;
    QString statusText() const;
    qreal statusWidth() const;
    bool solid() const;
    QColor accentOrInk() const;

    Facts m_facts;
    bool m_ring = false;
    MacProgressGlyph* m_progress;
};

// The line under the speaker rows that shows every device or only the short list again: its title
// and a chevron, 12 and 10 points, filling the width, at least 28 high. It takes keyboard focus on
// its own; its value reads "Expanded" or "Collapsed".
class OutputFoldButton final : public MacValueButton {
    Q_OBJECT

public:
    explicit OutputFoldButton(QWidget* parent = nullptr);

    // "Show fewer" while expanded; else how many devices the short list leaves out.
    static QString title(bool expanded, int hiddenCount);
    void present(bool expanded, int hiddenCount);
    bool expanded() const { return m_expanded; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter& painter) override;

private:
    bool m_expanded = false;
};

// The speaker rows as one list that assistive technologies read as "Speaker". It takes keyboard
// focus itself (from the keyboard, not from a click on a row), draws no focus ring of its own (the ringed row shows where the keys act) and hands
// every key press, repeats included, and its focus changes to its owner.
class OutputRowGroup final : public QWidget {
    Q_OBJECT

public:
    struct Hooks {
        // Answers whether the key was handled; an unhandled key passes on.
        std::function<bool(int key)> key;
        std::function<void(bool focused)> focus;
    };

    explicit OutputRowGroup(Hooks hooks, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Hooks m_hooks;
};
