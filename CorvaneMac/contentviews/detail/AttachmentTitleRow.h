#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

class MacProgressGlyph;

// The one-line row an attachment image shows instead of the image: a progress glyph while it
// loads, else a symbol, then the image's title, on a rounded background. It has no action; screen
// readers read its title.
class AttachmentTitleRow final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QString symbol;  // empty: the progress glyph
        qreal symbolPoints = 11.5;
        qreal spacing = 6;
        int verticalPadding = 7;
        QColor colour;      // symbol and title
        QColor background;  // the rounded shape
    };

    static constexpr int HorizontalPadding = 10;
    static constexpr qreal CornerRadius = 9;
    static constexpr qreal TitlePoints = 11;

    explicit AttachmentTitleRow(QWidget* parent = nullptr);

    void setRow(const QString& title, const Look& look);
    const QString& title() const { return m_title; }
    const Look& look() const { return m_look; }
    bool showsProgress() const { return m_look.symbol.isEmpty(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal leadingSide() const;
    void placeGlyph();

    QString m_title;
    Look m_look;
    MacProgressGlyph* m_glyph = nullptr;
    QPixmap m_symbol;
};
