#pragma once

#include "design/MacMonospacedDigits.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

// One line of text drawn in a font and colour: cut in the middle when it does not fit, or, for
// a number that changes (a percentage), with digits of one width centred in at least a minimum
// width, so the controls beside it never move. Screen readers read the text.
class LightboxLabel final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { middleElided, centredNumber };

    LightboxLabel(Kind kind, const QFont& font, const QColor& colour, qreal minimumWidth = 0,
                  QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // The text as drawn at the label's width.
    const QString& shownText() const { return m_shown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    Kind m_kind;
    QFont m_font;
    QColor m_colour;
    qreal m_minimumWidth = 0;
    MacMonospacedDigits m_digits;
    QString m_text;
    QString m_shown;
};
