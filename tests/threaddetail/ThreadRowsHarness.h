#pragma once

#include "design/MacEnvironmentKeys.h"
#include "design/MacPaletteAliases.h"
#include "hub/ThreadMessage.h"
#include "threaddetail/detail/RowLeaves.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

// A strip of thread page that hosts the rows under test, providing the environment they read (the
// colour scheme, glass or solid, the theme), painted in the page's canvas colour.
class RowsPage final : public QWidget {
public:
    explicit RowsPage(int width = 380)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(10);
        resize(width, 100);
        provideScheme(ColourScheme::light);
    }

    template <typename Row>
    Row* hold(Row* row)
    {
        static_cast<QVBoxLayout*>(layout())->addWidget(row);
        return row;
    }

    void provideScheme(ColourScheme scheme)
    {
        m_scheme = scheme;
        MacEnvironment::write<MacColourSchemeKey>(this, scheme);
        update();
    }
    void provideGlass(MacGlassLevel glass) { MacEnvironment::write<MacGlassKey>(this, glass); }
    void provideTheme(const MacTheme& theme) { MacEnvironment::write<MacThemeKey>(this, theme); }

    QImage picture()
    {
        QCoreApplication::processEvents();
        resize(width(), layout()->heightForWidth(width()) > 0 ? layout()->heightForWidth(width())
                                                              : layout()->sizeHint().height());
        QCoreApplication::processEvents();
        QImage image(size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        render(&image);
        return image;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), MacThreadPalette::canvas.resolve({m_scheme, false}));
    }

private:
    ColourScheme m_scheme = ColourScheme::light;
};

// Whether a widget is shown within its row, whatever its top-level window does.
inline bool shown(const QWidget* widget)
{
    return widget && !widget->isHidden();
}

// The theme of the default colour with accent colours on or off.
inline MacTheme themeWithAccent(bool accent)
{
    const MacTheme& base = MacTheme::defaultTheme();
    return MacTheme::make(base.hex, accent, base.greyscaleFace, base.hairGlowOnSpeak);
}
