#pragma once

#include "design/MacPalette.h"

#include <QPlainTextEdit>

// A frameless plain text field on a clear background whose height follows the lines its text
// (its placeholder while empty) takes at its width, wrapped lines included: from `minimumLines` up
// to `maximumLines`, beyond which it scrolls. The text is ink in the system font, the placeholder tertiary ink; both follow
// the appearance and, where the metrics say so, the UI scale. Its accessible name is its
// placeholder.
class MacGrowingTextEdit final : public QPlainTextEdit {
    Q_OBJECT

public:
    // Points; multiplied by the UI scale when `scaled`.
    struct Metrics {
        qreal textPoints = 12.5;
        qreal horizontalPadding = 0;
        qreal verticalPadding = 0;
        qreal minimumHeight = 0;
        int minimumLines = 1;
        int maximumLines = 5;
        bool scaled = false;
    };

    explicit MacGrowingTextEdit(Metrics metrics, QWidget* parent = nullptr);

    void setPlaceholder(const QString& placeholder);
    // The lines the height is made for now, within the metrics' range.
    int shownLines() const { return m_shownLines; }
    // The lines the text, or the placeholder of an empty field, takes at the current width.
    int textLines() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshEnvironment();
    void fitHeight();
    // The height the editor gives each line of text.
    qreal lineHeight() const;
    qreal scaled(qreal points) const;

    Metrics m_metrics;
    double m_scale = 1;
    int m_shownLines = 0;
};
