/*
 * Builds the rows of the sound section around a slider that asks its owner for values. Input
 * reaches the owner through the setter m_set: drags, clicks and the wheel by way of valueChanged,
 * step keys by way of adjust(), and values set by assistive technologies by way of request(). The
 * owner answers through display(), which passes from SliderRow to ValueText and Slider and raises
 * no new request. The visible texts are hidden from screen readers, so the slider or the enclosing
 * row has to carry their content.
 */
#include "settings/detail/SoundSectionParts.h"

#include "design/AccessibleFactory.h"
#include "design/LayoutMetrics.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacMonospacedDigits.h"
#include "design/MacProgressGlyph.h"
#include "design/MacSymbolGlyph.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"

#include <QAccessibleValueInterface>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace SoundSectionParts {

namespace {

constexpr qreal ValuePoints = 12;
constexpr qreal CaptionPoints = 10;
constexpr qreal RowSpacing = 3;
constexpr int StatusSpacing = 6;
// The widest value a row shows, so that the value text keeps its width.
const QString WidestValue = u"100 %"_s;

// What screen readers see of a Slider. Changes go through request() and adjust(), so they reach
// the owner's setter; nothing here moves the slider directly.
class SliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt reaches the value methods through this cast. The static_cast matters: with two base
        // classes the value interface lies at a different address from the object's start, and a
        // void pointer cannot be corrected later.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return slider()->valueText();
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override
    {
        // Assistive technologies can call this on a disabled slider, which the mouse and keyboard
        // cannot reach, hence the check here and in doAction().
        if (slider()->isEnabled())
            slider()->request(value.toDouble());
    }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return MacSoundSettingsSection::AdjustmentStep; }

    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& action) override
    {
        if (!slider()->isEnabled())
            return;
        if (action == increaseAction())
            slider()->adjust(MacSoundSettingsSection::Adjustment::increment);
        else if (action == decreaseAction())
            slider()->adjust(MacSoundSettingsSection::Adjustment::decrement);
    }

private:
    // Valid as long as this interface is registered for Slider alone, since the constructor
    // accepts any QWidget unchecked.
    Slider* slider() const { return static_cast<Slider*>(widget()); }
};

class ProgressAccessible final : public CombinedAccessible {
public:
    explicit ProgressAccessible(QWidget* widget) : CombinedAccessible(widget, QAccessible::ProgressBar) {}
};

MacTextLabel* caption(const QString& text)
{
    auto* label = new SilentText(text, MacTextLabel::Font::callout, MacPalette::inkSecondary);
    label->sized(CaptionPoints, QFont::Normal).unscaled().wrapping();
    return label;
}

}  // namespace

SilentText::SilentText(const QString& text, Font font, const MacPaletteColour& colour)
    : MacTextLabel(text, font, colour)
{
    registerAccessibleInterface<SilentText, HiddenAccessible>();
}

ValueText::ValueText()
{
    registerAccessibleInterface<ValueText, HiddenAccessible>();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

void ValueText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Both calls are needed: a longer text can change the size hint, while one that fits the
    // reserved width changes only the pixels.
    updateGeometry();
    update();
}

QSize ValueText::sizeHint() const
{
    const MacMonospacedDigits digits(m_font);
    // Reserves room for the widest usual value, so going from 9 % to 10 % moves nothing; a longer
    // text still gets its own width. Rounding up, say 31.2 to 32, keeps a fractional width from
    // clipping the text.
    const qreal width = std::max(digits.width(WidestValue), digits.width(m_text));
    return {int(std::ceil(width)), int(std::ceil(digits.height()))};
}

void ValueText::refreshEnvironment()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    // Cached because sizeHint() and paintEvent() both use the font; a new font can change the
    // hint, so the layout is told below.
    m_font = environment.font(ValuePoints, QFont::Normal);
    m_colour = environment.colour(MacPalette::inkSecondary);
    updateGeometry();
}

void ValueText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    MacMonospacedDigits(m_font).draw(painter, rect(), Qt::AlignRight, m_text);
}

Slider::Slider(int lower, int upper, Setter set)
    : QSlider(Qt::Horizontal)
    , m_set(std::move(set))
{
    registerAccessibleInterface<Slider, SliderAccessible>();
    setRange(lower, upper);
    // The wheel moves by at most a page, so each notch is one step.
    setSingleStep(MacSoundSettingsSection::AdjustmentStep);
    setPageStep(MacSoundSettingsSection::AdjustmentStep);
    setFocusPolicy(Qt::StrongFocus);
    MacInteractiveRegions::setInteractive(this);
    // Connected after setRange(): a range that starts at 50, for example, lifts QSlider's initial
    // 0 to 50 and emits valueChanged, which would otherwise ask the owner for a value during
    // construction.
    connect(this, &QSlider::valueChanged, this, [this](int value) { m_set(value); });
}

void Slider::display(int value, const QString& valueText)
{
    m_valueText = valueText;
    // Without the blocker setValue() would emit valueChanged and send the owner's value back to it
    // through m_set. QSlider still bounds the value to the range, while the text is kept as given.
    const QSignalBlocker quiet(this);
    setValue(value);
}

// Hands the section's step rule the setter, the range and the value now shown. The slider is not
// moved here; it follows when the owner calls display().
void Slider::adjust(MacSoundSettingsSection::Adjustment direction)
{
    MacSoundSettingsSection::adjust(direction, m_set, minimum(), maximum(), value());
}

void Slider::request(double value)
{
    // NaN and the infinities have no int equivalent, so they are dropped instead of being taken as
    // an end of the range.
    if (!std::isfinite(value))
        return;
    // Clamped while still a double, because converting a value such as 1e12 to int first would be
    // undefined. With a range of 0 to 100, 42.5 asks for 43, 140 for 100 and -2.5 for 0.
    m_set(int(std::clamp(std::round(value), double(minimum()), double(maximum()))));
}

// The step keys do not reach QSlider, so the slider does not move by itself, and Right means
// increment in right-to-left layouts too. Other keys, such as Home and End, keep QSlider's
// handling and ask through valueChanged.
void Slider::keyPressEvent(QKeyEvent* event)
{
    using Adjustment = MacSoundSettingsSection::Adjustment;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        adjust(Adjustment::increment);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        adjust(Adjustment::decrement);
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    event->accept();
}

SliderRow::SliderRow(const QString& title, const QString& captionText, int lower, int upper, Slider::Setter set)
    : m_value(new ValueText)
    , m_slider(new Slider(lower, upper, std::move(set)))
{
    m_slider->setAccessibleName(title);
    m_slider->setAccessibleDescription(captionText);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new SilentText(title, MacTextLabel::Font::calloutSemibold, MacPalette::ink), 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_value, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(header);
    column->addWidget(m_slider);
    column->addWidget(caption(captionText));
    // Layout spacing is in whole pixels and does not scale by itself, so it is worked out again
    // from RowSpacing. The captured layout belongs to this row and lives as long as it does.
    MacEnvironment::observe(this, [this, column] {
        column->setSpacing(LayoutMetrics::pixels(MacControlEnvironment::of(this).scaled(RowSpacing)));
    });
}

void SliderRow::display(int value, const QString& valueText)
{
    m_value->setText(valueText);
    m_slider->display(value, valueText);
}

StatusLine::StatusLine()
    : m_live(new MacSymbolGlyph(u"waveform"_s, {.points = CaptionPoints}, MacPalette::inkSecondary))
    , m_info(new MacSymbolGlyph(u"info.circle"_s, {.points = CaptionPoints}, MacPalette::inkSecondary))
    , m_text(caption({}))
{
    setObjectName(u"sound-status"_s);
    registerAccessibleInterface<StatusLine, CombinedAccessible>();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(StatusSpacing);
    // Top alignment keeps the symbol beside the first line when the text wraps.
    row->addWidget(m_live, 0, Qt::AlignTop);
    row->addWidget(m_info, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    // Both symbols stay in the row and display() swaps their visibility; until its first call the
    // info symbol stands beside an empty text.
    m_live->hide();
}

void StatusLine::display(bool live, const QString& text)
{
    m_live->setVisible(live);
    m_info->setVisible(!live);
    m_text->setText(text);
    // The label is silent, so the row's own name has to follow each new text.
    setAccessibleName(text);
}

PreviewProgress::PreviewProgress()
{
    registerAccessibleInterface<PreviewProgress, ProgressAccessible>();
    setAccessibleName(localized("Preparing preview", "MacSound"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MacProgressGlyph);
}

}  // namespace SoundSectionParts
