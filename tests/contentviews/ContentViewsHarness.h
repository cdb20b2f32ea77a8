#pragma once

#include "design/MacEnvironmentKeys.h"
#include "design/MacPaletteAliases.h"
#include "design/MacTheme.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

// A message bubble as the thread views draw one, hosting a view under test and providing the
// environment it reads: the colour scheme, the UI scale and the theme. The user's bubble is ink
// with canvas text (accent colours off); an agent's is the surface colour with ink text.
class MessageBubble final : public QWidget {
public:
    explicit MessageBubble(bool isUserBubble, int width = 360)
        : m_user(isUserBubble)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 9, 12, 9);
        column->setSizeConstraint(QLayout::SetNoConstraint);
        resize(width, 200);
        provideScheme(ColourScheme::light);
    }

    bool isUserBubble() const { return m_user; }
    ColourScheme scheme() const { return m_scheme; }

    // Adds the view under test; the bubble's height follows it.
    template <typename View>
    View* hold(View* view)
    {
        static_cast<QVBoxLayout*>(layout())->addWidget(view);
        fitHeight();
        return view;
    }

    void fitHeight()
    {
        const QMargins margins = layout()->contentsMargins();
        int height = margins.top() + margins.bottom();
        const QLayoutItem* item = layout()->count() ? layout()->itemAt(0) : nullptr;
        if (item)
            height += item->widget()->heightForWidth(width() - margins.left() - margins.right()) > 0
                ? item->widget()->heightForWidth(width() - margins.left() - margins.right())
                : item->widget()->sizeHint().height();
        resize(width(), height);
    }

    void provideScheme(ColourScheme scheme)
    {
        m_scheme = scheme;
        MacEnvironment::write<MacColourSchemeKey>(this, scheme);
        update();
    }
    void provideScale(double scale) { MacEnvironment::write<MacUIScaleKey>(this, scale); }
    void provideTheme(const MacTheme& theme) { MacEnvironment::write<MacThemeKey>(this, theme); }

    // The text colour a bubble of this side gives its markdown.
    QColor textColour() const
    {
        const MacDrawingAppearance appearance{m_scheme, false};
        return (m_user ? MacThreadPalette::canvas : MacThreadPalette::ink).resolve(appearance);
    }

    QImage picture()
    {
        fitHeight();
        QImage image(size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        render(&image);
        return image;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MacDrawingAppearance appearance{m_scheme, false};
        QPainter painter(this);
        painter.fillRect(rect(), MacThreadPalette::canvas.resolve(appearance));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush((m_user ? MacThreadPalette::ink : MacThreadPalette::surface).resolve(appearance));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 14, 14);
    }

private:
    bool m_user;
    ColourScheme m_scheme = ColourScheme::light;
};

// A message with every block kind of the dialect, and inline styles in several of them.
inline const QString EveryBlockKind = QStringLiteral(
    "# Release notes\n"
    "## What changed\n"
    "### Parser\n"
    "#### Small fixes\n"
    "The build is **green** again, with `make check` passing; see [the guide](https://example.com/guide) "
    "and ~~the old notes~~ *for details*.\n"
    "- Faster start-up\n"
    "- [x] Tests pass\n"
    "- [ ] Docs updated\n"
    "3. Third step\n"
    "7. Seventh step\n"
    "8. Eighth step\n"
    "> Quoted advice that runs long enough to wrap onto a second line inside the bubble.\n"
    "---\n"
    "```JSON\n"
    "{\"name\": \"corvane\", \"version\": 3, \"flags\": [\"fast\", \"quiet\", \"a very long value that scrolls\"]}\n"
    "```\n"
    "| Name | Status | Notes |\n"
    "|---|:---:|---:|\n"
    "| parser | **done** | `v2` |\n"
    "| cache | open | none |\n"
    "| views | done | tinted |\n"
    "| bench | open | last |\n");

// The piece over and over, its "%1" the count so far: a long message of numbered parts.
inline QString numbered(const QString& piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece.arg(i);
    return text;
}
