#pragma once

#include <QColor>
#include <QLabel>
#include <QVariantAnimation>
#include <QWidget>

// The brand and machine icons of the home heading, read by screen readers as one element named
// by their tooltip.
class HeadingIconRow final : public QWidget {
    Q_OBJECT

public:
    explicit HeadingIconRow(QWidget* parent = nullptr);
};

// The small dot between the brand and the machine icon; screen readers pass over it.
class HeadingIconDot final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal Side = 3;
    static constexpr qreal Opacity = 0.65;

    explicit HeadingIconDot(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The crossed speaker after a muted status's label; screen readers pass over it.
class HeadingMutedSymbol final : public QWidget {
    Q_OBJECT

public:
    explicit HeadingMutedSymbol(QWidget* parent = nullptr);
    void setColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};

// One line of text in the home heading. A line that elides is cut at its tail to the width it
// has, again whenever that width changes; the label row sizes to its text instead. A new text or
// colour presented with animation cross-fades from the old one: the old one fades out, then the
// new one in (the opacity alone changes).
class HeadingLine final : public QLabel {
    Q_OBJECT

public:
    HeadingLine(bool elides, QWidget* parent = nullptr);

    // Shows the text in the colour; a screen reader reads the whole text.
    void present(const QString& text, const QColor& colour, bool animated);
    const QString& fullText() const { return m_full; }
    // How far the cross-fade to the present text has come: 1 when none runs.
    qreal crossFade() const;
    QVariantAnimation& crossFadeAnimation() { return m_fade; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void elide();

    const bool m_elides;
    QString m_full;
    QString m_oldShown;
    QColor m_oldColour;
    QVariantAnimation m_fade;
};
