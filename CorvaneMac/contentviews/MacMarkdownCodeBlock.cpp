/*
 * Builds, fills and paints the card of one code block. setBlock stores the full code and the
 * style, hands the shown text to the text widget and then calls restyle, which dresses the child
 * widgets from the stored style; paintEvent reads the same style for the card behind them. A press
 * of the button runs copy, which puts the stored code on the clipboard and turns the copied state
 * on, and a timer turns it off again.
 */
#include "contentviews/MacMarkdownCodeBlock.h"

#include "contentviews/MacCopyButton.h"
#include "contentviews/MacSelectableText.h"
#include "contentviews/detail/DecorativeLabel.h"
#include "contentviews/detail/SidewaysScroller.h"
#include "design/ControlPainting.h"
#include "design/MacPaletteAliases.h"
#include "platform/StringTable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal CornerRadius = 8;
// Serves both as the gap the column leaves under the header and as the height of the line painted
// into it.
constexpr int DividerHeight = 1;

}  // namespace

MacMarkdownCodeBlock::MacMarkdownCodeBlock(QWidget* parent)
    : QWidget(parent)
    , m_header(new QWidget(this))
    , m_language(new DecorativeLabel(m_header))
    , m_copy(new MacCopyButton(m_header))
    , m_text(new MacSelectableText)
{
    m_copy->setObjectName(u"markdown-copy-code"_s);
    m_copy->setAccessibleName(localized("Copy code"));
    connect(m_copy, &QAbstractButton::clicked, this, &MacMarkdownCodeBlock::copy);

    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(9, 5, 9, 5);
    header->setSpacing(6);
    header->addWidget(m_language);
    header->addSpacing(4);
    header->addStretch(1);
    header->addWidget(m_copy);

    // Without wrapping, the text's minimum size is its full size, so a long line stays whole and
    // is scrolled instead of squeezed.
    m_text->setWraps(false);
    m_text->setInsets(QMargins(10, 8, 10, 8));
    m_scroller = new SidewaysScroller(m_text, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    // Leaves a strip that no child covers, where paintEvent draws the divider.
    column->addSpacing(DividerHeight);
    column->addWidget(m_scroller);
}

QString MacMarkdownCodeBlock::languageLabel(const std::optional<QString>& language)
{
    // A missing and an empty language both give "code"; "Swift" gives "swift".
    return language && !language->isEmpty() ? language->toLower() : u"code"_s;
}

QString MacMarkdownCodeBlock::shownLanguage() const
{
    return m_language->text();
}

void MacMarkdownCodeBlock::setBlock(const std::optional<QString>& language, const QString& code,
                                    const QString& shown, const MacMarkdownStyle& style)
{
    m_code = code;
    m_style = style;
    m_language->setText(languageLabel(language));
    m_text->setText(style.code(shown), style.scaled(2));
    // Has to follow setText, because the new text changes the size of the scrolled content.
    m_scroller->contentResized();
    restyle();
}

// Reads m_style alone, so the style must be stored before the call. The colours of the code itself
// are not set here: they are part of the runs that setBlock passed to the text.
void MacMarkdownCodeBlock::restyle()
{
    const MacMarkdownStyle& s = m_style;
    m_language->setFont(macMonospacedFont(s.scaled(10), QFont::DemiBold));
    QPalette colours = m_language->palette();
    colours.setColor(QPalette::WindowText, s.bySide(s.white(0.78), s.palette(MacContentPalette::muted)));
    m_language->setPalette(colours);
    m_copy->setLook({
        .symbolPoints = s.scaled(9.5),
        .font = macFont(s.scaled(10), QFont::Medium),
        .spacing = 3.5,
        .horizontalPadding = 6,
        .verticalPadding = 2,
        .minimumHeight = 0,
        .cornerRadius = 4,
        .fill = s.palette(MacContentPalette::ink, s.isUserBubble ? 0.16 : 0.06),
        .label = s.bySide(s.white(0.78), s.palette(MacContentPalette::muted)),
        .copiedLabel = s.bySide(s.white(1), s.palette(MacContentPalette::positive)),
    });
    m_scroller->setBarInk(s.isUserBubble ? std::optional(s.codeColour()) : std::nullopt);
    update();
}

void MacMarkdownCodeBlock::copy()
{
    QGuiApplication::clipboard()->setText(m_code);
    // Presses at 0 ms and 1000 ms leave two timers running: the state ends at 1600 ms, and the
    // timer due at 2600 ms finds it off already.
    setCopied(true);
    // Each press resets on its own; the timer goes with the block.
    QTimer::singleShot(CopiedFor, this, [this] { setCopied(false); });
}

void MacMarkdownCodeBlock::setCopied(bool copied)
{
    m_copied = copied;
    m_copy->setCopied(copied);
    // The name has to change with the look, or a screen reader would go on reading "Copy code".
    m_copy->setAccessibleName(copied ? localized("Copied code") : localized("Copy code"));
}

void MacMarkdownCodeBlock::paintEvent(QPaintEvent*)
{
    const MacMarkdownStyle& s = m_style;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = rect();
    QPainterPath shape;
    shape.addRoundedRect(card, CornerRadius, CornerRadius);
    painter.fillPath(shape, s.bySide(s.black(0.24), s.palette(MacContentPalette::ink, 0.065)));
    painter.save();
    // The header's tint is a plain rectangle; the clip keeps it inside the card's rounded top
    // corners.
    painter.setClipPath(shape);
    const QRectF header = m_header->geometry();
    painter.fillRect(header, s.bySide(s.black(0.16), s.palette(MacContentPalette::ink, 0.055)));
    // The bottom of a QRectF is its top plus its height, so a header from 0 to 24 puts the line at
    // 24 to 25, in the gap left by the layout.
    painter.fillRect(QRectF(0, header.bottom(), width(), DividerHeight),
                     s.bySide(s.white(0.18), s.palette(MacContentPalette::separator, 0.85)));
    painter.restore();
    // Drawn last, so that the fills do not cover the outline.
    ControlPainting::strokeInside(painter, card, CornerRadius,
                                  s.bySide(s.white(0.18), s.palette(MacContentPalette::separator, 0.85)), 1);
}
