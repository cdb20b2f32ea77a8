/*
 * Builds the widgets the pairing page is assembled from and decides how its footer breaks. The
 * free functions return fresh widgets without a parent, their object names set here, so the page
 * has to place them and supply their behaviour. FieldCaption and ProgressRow are settled once
 * constructed. FooterRow goes on working afterwards: resizes and layout requests both lead to
 * arrange(), which compares the width with the size hints and flips the layout's direction, and
 * isOneRow() reads the state back from that direction.
 */
#include "settings/detail/PairingPageParts.h"

#include "design/AccessibleFactory.h"
#include "design/MacCard.h"
#include "design/MacCardLabel.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacFieldSurface.h"
#include "design/MacProgressGlyph.h"
#include "design/MacUIScale.h"
#include "platform/StringTable.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace PairingPageParts {

QWidget* column(int spacing)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

MacButton* namedButton(const QString& text, MacButtonStyle style, const QString& identifier)
{
    auto* button = new MacButton(text, std::move(style));
    button->setObjectName(identifier);
    button->setAccessibleName(text);
    return button;
}

QLineEdit* field(const QString& identifier, const QString& name, bool secret)
{
    auto* field = new QLineEdit;
    field->setObjectName(identifier);
    field->setPlaceholderText(name);
    field->setAccessibleName(name);
    if (secret) {
        field->setEchoMode(QLineEdit::Password);
        // Sensitive data asks the input method not to store what is typed, and without prediction
        // it has no reason to offer words from it.
        field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
    } else {
        // A hint for input methods and on-screen keyboards, not a check: other characters can
        // still be typed or pasted, so code that reads the field cannot count on a well-formed
        // URL.
        field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    }
    MacFieldSurface::apply(field);
    return field;
}

// `address` is the caller's label: the card names it, makes it selectable and places it, but sets
// no text, which stays the caller's task.
QWidget* savedHubCard(MacTextLabel* address)
{
    auto* card = new MacCard;
    card->setObjectName(u"pair-saved-hub"_s);
    card->contentLayout()->setSpacing(Spacing);
    card->addWidget(new MacCardLabel(localized("Saved hub")));
    address->setObjectName(u"pair-saved-address"_s);
    address->selectable();
    card->addWidget(address);
    auto* note = new MacTextLabel(localized("Confirm this address before Corvane connects."), MacTextLabel::Font::callout,
                                  MacPalette::inkSecondary);
    note->wrapping();
    card->addWidget(note);
    return card;
}

QWidget* pairHelp()
{
    QWidget* content = column(6);
    content->setObjectName(u"pair-help-content"_s);
    // Holds because column() installs a QVBoxLayout; another layout type there would make this
    // cast invalid.
    auto* help = static_cast<QVBoxLayout*>(content->layout());
    help->setContentsMargins(0, 4, 0, 4);
    auto* relay = new MacTextLabel(localized("On your hub, replace RELAY_ID with this Mac’s ID from corvane devices. Use "
                                             "a unique pairing name."),
                                   MacTextLabel::Font::callout, MacPalette::ink);
    relay->wrapping();
    help->addWidget(relay);
    // The command is typed as shown, so it is never translated.
    auto* command = new QLabel(u"corvane hub pair --name \"Mac Panel 2\" --form laptop --device RELAY_ID --show-token"_s);
    command->setObjectName(u"pair-help-command"_s);
    // Fixed as plain text, so that QLabel does not examine the string for markup.
    command->setTextFormat(Qt::PlainText);
    command->setWordWrap(true);
    command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A plain QLabel knows nothing of the UI scale, so the observer sets the font from 12 points
    // and the current MacUIScaleKey value.
    MacEnvironment::observe(command, [command] {
        command->setFont(macMonospacedFont(scaledSize(12, MacEnvironment::value<MacUIScaleKey>(command)), QFont::Normal));
    });
    help->addWidget(command);
    auto* phone = new MacTextLabel(localized("An iPhone listens to replies from agents on a computer. On its reachable "
                                             "HTTPS hub, run corvane hub pair --name iPhone --form phone. Scan the QR "
                                             "code in the iPhone app and review the address."),
                                   MacTextLabel::Font::callout, MacPalette::ink);
    phone->wrapping();
    help->addWidget(phone);
    return content;
}

FieldCaption::FieldCaption(const QString& text)
    : MacTextLabel(text, Font::calloutSemibold, MacPalette::ink)
{
    registerAccessibleInterface<FieldCaption, HiddenAccessible>();
}

ProgressRow::ProgressRow()
{
    registerAccessibleInterface<ProgressRow, CombinedAccessible>();
    // One string serves as the accessible name and the visible text, so the two cannot drift
    // apart.
    const QString text = localized("Pairing…");
    setAccessibleName(text);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Spacing);
    row->addWidget(new MacProgressGlyph, 0, Qt::AlignVCenter);
    row->addWidget(new MacTextLabel(text, MacTextLabel::Font::headline, MacPalette::inkSecondary), 0, Qt::AlignVCenter);
    row->addStretch(1);
}

FooterRow::FooterRow(QWidget* forget, QWidget* actions)
    : m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    , m_forget(forget)
    , m_actions(actions)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(Spacing);
    m_layout->addWidget(forget, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The stretch gives the spare width to the actions, whose right alignment then holds them at
    // the far edge in either direction.
    m_layout->addWidget(actions, 1, Qt::AlignRight | Qt::AlignVCenter);
}

bool FooterRow::isOneRow() const
{
    return m_layout->direction() == QBoxLayout::LeftToRight;
}

void FooterRow::resizeEvent(QResizeEvent* event)
{
    arrange(width());
    QWidget::resizeEvent(event);
}

bool FooterRow::event(QEvent* event)
{
    // A button's text or the UI scale changed what fits.
    if (event->type() == QEvent::LayoutRequest)
        arrange(width());
    return QWidget::event(event);
}

// Chooses between row and stack from the size hints. With hints of 120 for the forget button and
// 200 for the actions, 120 + 2 * 8 + 200 = 336 is needed: a width of 336 gives one row, 335 a
// stack. isVisibleTo() asks whether the button itself was hidden, not whether the page is on
// screen, so the answer is right before the first show too; with the button hidden, 200 is enough.
void FooterRow::arrange(int width)
{
    // The forget button, at least 8 points of space, then the actions.
    const int needed = (m_forget->isVisibleTo(this) ? m_forget->sizeHint().width() + 2 * Spacing : 0)
                       + m_actions->sizeHint().width();
    const bool oneRow = width >= needed;
    // A new direction or margin invalidates the layout, which posts a LayoutRequest and so calls
    // arrange() again. Returning when nothing changes ends that cycle.
    if (oneRow == isOneRow())
        return;
    m_layout->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The side margins stay 0 in both arrangements, so the width test gives the same answer after
    // a flip and the footer does not swing back and forth.
    m_layout->setContentsMargins(0, oneRow ? 0 : Spacing, 0, oneRow ? 0 : Spacing);
}

}  // namespace PairingPageParts
