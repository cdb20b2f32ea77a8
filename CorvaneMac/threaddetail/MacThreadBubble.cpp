/*
 * Presents one message of a thread: a line of details, the body with text and images, and a block
 * of delegated tasks. Setters store their value and refresh only the part that depends on it,
 * while a new message refreshes the whole bubble, beginning with the side it sits on. Colours are
 * resolved separately whenever the environment or the side changes, then handed to the button
 * styles and the text view, which hold fixed colours. Expanding, opening a delegate and inspecting
 * an image are sent out as signals; copying is done here.
 */
#include "threaddetail/MacThreadBubble.h"

#include "content/MacMarkdownParser.h"
#include "contentviews/MacThreadAttachmentImageView.h"
#include "contentviews/MacThreadMarkdownView.h"
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/MacSymbol.h"
#include "design/PlainText.h"
#include "hub/DisplayText.h"
#include "platform/StringTable.h"
#include "speaker/MacModelIcon.h"
#include "threaddetail/detail/LinkCopy.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace Palette = MacThreadPalette;

namespace {

constexpr qreal MarkdownPoints = 12.8;

// A plain button drawn as its label alone, in a colour its owner decides.
MacButtonStyle plainStyle(QColor label, qreal points, QFont::Weight weight, qreal padding)
{
    // The colour is captured as a value, so a style does not follow a theme change by itself.
    // refreshEnvironment and setCopied install new styles for that reason.
    return [label, points, weight, padding](const MacButtonState&, const MacControlEnvironment& environment) {
        MacButtonFace face;
        face.font = environment.font(points, weight);
        face.label = label;
        face.horizontalPadding = environment.scaled(padding);
        face.verticalPadding = environment.scaled(padding);
        return face;
    };
}

}  // namespace

// The parts are built before the environment observer is registered, because its callback reaches
// into the body, the images and the delegated block. The closing showMessage lays out the still
// empty message, so the bubble is consistent before the first setter call.
MacThreadBubble::MacThreadBubble(MacThreadAttachmentCache& cache, QWidget* parent)
    : QWidget(parent)
    , m_cache(cache)
    , m_row(new QHBoxLayout(this))
    , m_column(new QVBoxLayout)
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    buildMeta();
    buildBody();
    m_delegated = new SurfaceBox({RowShape::rounded(8), surfaceInk(Palette::surface, 0.8, Palette::ink, 0.05),
                                  paletteInk(Palette::separator, 0.65)},
                                 this);
    // The layout belongs to the block it is created on; the delegate rows are added to it later.
    new QVBoxLayout(m_delegated);
    m_column->addWidget(m_meta);
    m_column->addWidget(m_body);
    m_column->addWidget(m_delegated);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
    showMessage();
}

void MacThreadBubble::buildMeta()
{
    m_meta = new QWidget(this);
    m_meta->setAccessibleName(QString());
    m_metaRow = new QHBoxLayout(m_meta);
    const RowInk tertiary = paletteInk(Palette::tertiaryInk);
    // The empty colour is a placeholder until refreshEnvironment installs the real style.
    m_copy = new MacButton(QString(), plainStyle({}, 9.5, QFont::DemiBold, 2), m_meta);
    m_copy->setObjectName(u"thread-copy-message"_s);
    m_mic = new SymbolView(u"mic.fill"_s, 8.5, tertiary, m_meta);
    m_via = new TextView({10, QFont::DemiBold}, tertiary, m_meta);
    m_agentLabel = new TextView({10, QFont::DemiBold}, tertiary, m_meta);
    m_separator = new TextView({10, QFont::Normal}, tertiary, m_meta);
    m_separator->setText(u"\u00B7"_s);
    m_time = new TextView({10, QFont::Normal}, tertiary, m_meta);
    connect(m_copy, &QAbstractButton::clicked, this, &MacThreadBubble::copyMessage);
}

void MacThreadBubble::buildBody()
{
    m_body = new SurfaceBox({}, this);
    // The context menu is opened by this object's event filter, not by the body itself.
    m_body->installEventFilter(this);
    auto* column = new QVBoxLayout(m_body);
    m_markdown = new MacThreadMarkdownView({QString(), QColor(), false, MarkdownPoints}, m_body);
    m_images = new QWidget(m_body);
    auto* images = new QVBoxLayout(m_images);
    images->setContentsMargins(0, 0, 0, 0);
    // The keyed rows place the image views in this layout; showImages only passes them blocks.
    m_imageViews.setColumn(images, Qt::AlignLeft);
    m_expand = new MacButton(QString(), plainStyle({}, 11, QFont::DemiBold, 0), m_body);
    column->addWidget(m_markdown);
    column->addWidget(m_images, 0, Qt::AlignLeft);
    column->addWidget(m_expand, 0, Qt::AlignLeft);
    connect(m_expand, &QAbstractButton::clicked, this, &MacThreadBubble::toggleExpandRequested);
}

void MacThreadBubble::setMessage(const ThreadMessage& message)
{
    // An equal message is dropped here, so repeated deliveries of the same history do not rebuild
    // the parts.
    if (message == m_message)
        return;
    m_message = message;
    showMessage();
}

void MacThreadBubble::setAgent(const std::optional<QString>& label, std::optional<MacModelBrand> brand)
{
    // Label and brand are compared together, since both appear only in the details line.
    if (label == m_agentLabelText && brand == m_agentBrand)
        return;
    m_agentLabelText = label;
    m_agentBrand = brand;
    showMeta();
}

void MacThreadBubble::setImageSource(const ImageSource& source)
{
    // There is no comparison here, so each call passes the source on to the existing image views.
    m_imageSource = source;
    showImages();
}

void MacThreadBubble::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    // The expanded state is given by the owner; the button only asks for a change, and the text
    // changes once the owner calls this.
    m_expanded = expanded;
    showText();
}

void MacThreadBubble::setCanOpenDelegates(bool canOpen)
{
    if (canOpen == m_canOpen)
        return;
    // Only the delegate rows depend on this permission, so the rest of the bubble is left as it
    // is.
    m_canOpen = canOpen;
    showDelegated();
}

QString MacThreadBubble::displayedText() const
{
    // A message without a short form shows its full text even while it is marked as collapsed.
    return !m_expanded && m_message.shortText ? *m_message.shortText : m_message.text;
}

bool MacThreadBubble::hasMeta() const
{
    // The user's side counts the sending channel and the date; the agent's label and brand matter
    // only on the agent's side.
    if (m_message.fromUser)
        return m_message.via || m_message.date;
    return m_agentLabelText || m_agentBrand || m_message.date;
}

QList<ThreadContentBlock> MacThreadBubble::imageBlocks(const ThreadMessage& message)
{
    QList<ThreadContentBlock> images;
    // Attachments of other types are left out, and the order of the images is kept.
    for (const ThreadContentBlock& block : message.attachments)
        if (block.type == u"image"_s)
            images.append(block);
    return images;
}

std::optional<QString> MacThreadBubble::timeLabel(const ThreadMessage& message)
{
    if (!message.date)
        return std::nullopt;
    // The time is converted to local time and written in the system locale's short form, without
    // the day.
    return QLocale::system().toString(message.date->toLocalTime().time(), QLocale::ShortFormat);
}

QString MacThreadBubble::accessibilityText(const ThreadMessage& message)
{
    // Built from the full text, so a collapsed message is still described completely.
    QString text = message.text;
    const qsizetype images = imageBlocks(message).size();
    // The image count stands in only when there is no text. A user message with two images and no
    // text reads "You: 2 images".
    if (text.isEmpty() && images > 0)
        text = images == 1 ? localized("1 image") : localized("%lld images").replace(u"%lld"_s, QString::number(images));
    if (message.fromUser)
        text = localized("You: %1").arg(text);
    if (!message.run || message.run->delegated.isEmpty())
        return text;
    QStringList parts{text};
    // Delegates follow the text as separate sentences, with the status after a comma: "Done.
    // Build, running. Test" for one delegate with a status and one without.
    for (const ThreadDelegate& delegate : message.run->delegated)
        parts << (delegate.status ? delegate.title + u", "_s + *delegate.status : delegate.title);
    return parts.join(u". "_s);
}

void MacThreadBubble::showMessage()
{
    // The side comes first because it may discard the brand icon and reorder the details line,
    // which showMeta then completes.
    arrangeSide();
    showMeta();
    showText();
    showImages();
    showDelegated();
}

void MacThreadBubble::arrangeSide()
{
    const bool user = m_message.fromUser;
    // Rearranging is needed only when the author side changes; otherwise the existing layout is
    // kept.
    if (m_arrangedForUser == user)
        return;
    m_arrangedForUser = user;
    while (m_row->count() > 0) {
        QLayoutItem* item = m_row->takeAt(0);
        // Only the spacer is deleted. The other item is the column layout itself, which is added
        // again below, so deleting it would lose the arrangement of the parts.
        if (item->spacerItem())
            delete item;
    }
    const int room = user ? 32 : 24;
    // The width is a preference, and the spacer may grow; placed before or after the column, it
    // pushes the bubble to its side.
    auto* spacer = new QSpacerItem(room, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    if (user)
        m_row->addSpacerItem(spacer);
    m_row->addLayout(m_column);
    if (!user)
        m_row->addSpacerItem(spacer);
    const Qt::Alignment side = user ? Qt::AlignRight : Qt::AlignLeft;
    m_column->setAlignment(m_meta, side);
    m_column->setAlignment(m_body, side);
    m_column->setAlignment(m_delegated, side);
    // The copy button leads on the user's side and ends the agent's line.
    while (m_metaRow->count() > 0)
        delete m_metaRow->takeAt(0);
    // The brand icon is put back in its place by showMeta.
    delete m_brandIcon;
    m_brandIcon = nullptr;
    // The agent label is left out on the user's side, and the microphone and channel on the
    // agent's; the calls below hide the parts left out.
    QList<QWidget*> order = user ? QList<QWidget*>{m_copy, m_mic, m_via, m_separator, m_time}
                                 : QList<QWidget*>{m_agentLabel, m_separator, m_time, m_copy};
    for (QWidget* part : order)
        m_metaRow->addWidget(part, 0, Qt::AlignVCenter);
    m_mic->setVisible(user);
    m_via->setVisible(user);
    m_agentLabel->setVisible(!user);
    // Fill, border and text colours differ between the sides, so they are resolved again after a
    // switch.
    refreshEnvironment();
}

void MacThreadBubble::showMeta()
{
    const bool user = m_message.fromUser;
    const std::optional<QString> time = timeLabel(m_message);
    // Hovering brings up the line even for a message without details, since the copy button lives
    // there. The copied state keeps it up after the pointer has left.
    m_meta->setVisible(hasMeta() || m_hovering || m_copied);
    m_copy->setVisible(m_hovering || m_copied);
    m_copy->setIcon(macSymbol(m_copied ? u"checkmark"_s : u"doc.on.doc"_s));
    m_copy->setToolTip(m_copied ? localized("Copied") : localized("Copy message"));
    m_copy->setAccessibleName(m_copy->toolTip());
    // The separator needs a label and a time around it. A brand icon alone does not count as a
    // label, so an icon with a time has no dot between them.
    const bool labelled = user ? m_message.via.has_value() : m_agentLabelText.has_value();
    m_mic->setVisible(user && m_message.via == u"voice"_s);
    m_via->setVisible(user && m_message.via);
    m_via->setText(m_message.via.value_or(QString()));
    m_agentLabel->setVisible(!user && m_agentLabelText);
    m_agentLabel->setText(sanitizedDisplayText(m_agentLabelText.value_or(QString())));
    m_separator->setVisible(labelled && time);
    m_time->setVisible(time.has_value());
    m_time->setText(time.value_or(QString()));
    const std::optional<MacModelBrand> brand = user ? std::nullopt : m_agentBrand;
    // The icon is replaced only when its brand changed or is gone, so refreshes caused by hovering
    // keep the widget.
    if (m_brandIcon && (!brand || m_brandIcon->brand() != *brand)) {
        delete m_brandIcon;
        m_brandIcon = nullptr;
    }
    if (brand && !m_brandIcon) {
        m_brandIcon = new MacModelIcon(*brand, 11, m_meta);
        // Index 0 puts the icon in front of the agent label, whatever was added before it.
        m_metaRow->insertWidget(0, m_brandIcon, 0, Qt::AlignVCenter);
    }
}

void MacThreadBubble::showText()
{
    const QString shown = displayedText();
    m_markdown->setVisible(!shown.isEmpty());
    // refreshEnvironment passes the same four values when the colour changes; the two calls have
    // to stay alike.
    m_markdown->setInputs({shown, m_textColour, m_message.fromUser, MarkdownPoints});
    const QString described = accessibilityText(m_message);
    // The description sits on the body while there is text and moves to the bubble when there is
    // none, because the text is then hidden. Exactly one of the two carries it, so it is not
    // announced twice.
    m_body->setAccessibleName(shown.isEmpty() ? QString() : described);
    setAccessibleName(shown.isEmpty() ? described : QString());
    m_expand->setVisible(m_message.shortText.has_value());
    m_expand->setText(m_expanded ? localized("Show less") : localized("Show full reply"));
    // The message id is part of the name, so it is set again with each message.
    m_expand->setObjectName(u"thread-expand-"_s + m_message.id);
}

void MacThreadBubble::showImages()
{
    const QList<ThreadContentBlock> blocks = imageBlocks(m_message);
    // New and kept views take their inputs from the same function, so they cannot differ in which
    // source or side they use.
    const auto inputsOf = [this](const ThreadContentBlock& block) {
        return MacThreadAttachmentImageInputs{block,
                                              m_imageSource.origin,
                                              m_imageSource.thread,
                                              m_imageSource.pairingGeneration,
                                              m_imageSource.client,
                                              m_message.fromUser};
    };
    m_imageViews.sync(
        blocks, [](const ThreadContentBlock& block) { return block.id(); },
        [this, &inputsOf](const ThreadContentBlock& block) {
            auto* view = new MacThreadAttachmentImageView(m_cache, inputsOf(block), m_images);
            connect(view, &MacThreadAttachmentImageView::inspectRequested, this, &MacThreadBubble::inspectImageRequested);
            return view;
        },
        [&inputsOf](MacThreadAttachmentImageView* view, const ThreadContentBlock& block) {
            // A kept view still gets new inputs, because the image source or the author side may
            // have changed while the block's id did not.
            view->setInputs(inputsOf(block));
        });
    m_images->setVisible(!blocks.isEmpty());
}

QList<MacThreadAttachmentImageView*> MacThreadBubble::imageViews() const
{
    return m_imageViews.rows();
}

MacThreadBubble::DelegatedRow MacThreadBubble::makeDelegatedRow()
{
    DelegatedRow made;
    made.button = new RowButton({}, m_delegated);
    made.fallback = made.button->labelPart(
        new SymbolView(u"square.stack.3d.up"_s, 9.5, paletteInk(Palette::secondaryInk)));
    made.title = made.button->labelPart(new TextView({11, QFont::DemiBold}, paletteInk(Palette::ink)));
    made.title->setLines(2);
    made.status = made.button->labelPart(new TextView({10, QFont::Medium}, paletteInk(Palette::secondaryInk)));
    made.chevron = made.button->labelPart(new SymbolView(u"chevron.right"_s, 8.5, paletteInk(Palette::tertiaryInk)));
    auto* layout = new QHBoxLayout(made.button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(made.fallback, 0, Qt::AlignVCenter);
    layout->addWidget(made.title, 1, Qt::AlignVCenter);
    layout->addWidget(made.status, 0, Qt::AlignVCenter);
    layout->addWidget(made.chevron, 0, Qt::AlignVCenter);
    m_delegated->layout()->addWidget(made.button);
    // Read before the caller appends the new row, so the size is this row's own index. Rows are
    // never removed, which keeps it valid.
    const qsizetype position = m_delegatedRows.size();
    connect(made.button, &QAbstractButton::clicked, this, [this, position] {
        // The delegate is looked up at the moment of the click, because a row is reused for later
        // messages. The bounds check covers a row beyond the current list.
        const QList<ThreadDelegate> delegated = m_message.run ? m_message.run->delegated : QList<ThreadDelegate>();
        if (m_canOpen && position < delegated.size() && delegated[position].thread)
            Q_EMIT openDelegateRequested(delegated[position]);
    });
    return made;
}

void MacThreadBubble::showDelegated()
{
    const QList<ThreadDelegate> delegated = m_message.run ? m_message.run->delegated : QList<ThreadDelegate>();
    // Rows are only ever added. A message with 3 delegates followed by one with 1 leaves two rows
    // hidden for reuse.
    while (m_delegatedRows.size() < delegated.size()) {
        m_delegatedRows.append(makeDelegatedRow());
        // Gives the row just appended its scaled spacing, which refreshEnvironment sets for the
        // rows in the list.
        refreshEnvironment();
    }
    QStringList titles;
    for (qsizetype i = 0; i < m_delegatedRows.size(); ++i) {
        m_delegatedRows[i].button->setVisible(i < delegated.size());
        if (i < delegated.size()) {
            showDelegatedRow(m_delegatedRows[i], delegated[i]);
            titles << delegated[i].title;
        }
    }
    m_delegated->setVisible(!delegated.isEmpty());
    // The block is announced by the delegates' titles, joined with commas.
    m_delegated->setAccessibleName(titles.join(u", "_s));
}

void MacThreadBubble::showDelegatedRow(DelegatedRow& row, const ThreadDelegate& delegate)
{
    // Opening needs both the owner's permission and a thread to open; without either, the row is
    // disabled and has no chevron.
    const bool canOpen = m_canOpen && delegate.thread.has_value();
    row.button->setEnabled(canOpen);
    row.button->setAccessibleName(delegate.title);
    row.title->setText(delegate.title);
    row.status->setVisible(delegate.status.has_value());
    row.status->setText(sanitizedTerminalText(delegate.status.value_or(QString())));
    row.chevron->setVisible(canOpen);
    // The brand is derived from the provider alone, as no model is passed; the stack symbol takes
    // its place when there is no match.
    const std::optional<MacModelBrand> brand = modelBrand(delegate.provider, std::nullopt);
    // As with the details line, the icon is remade only when the brand changes, and a reused row
    // loses the icon of its earlier delegate.
    if (row.brand && (!brand || row.brand->brand() != *brand)) {
        delete row.brand;
        row.brand = nullptr;
    }
    if (brand && !row.brand) {
        row.brand = row.button->labelPart(new MacModelIcon(*brand, 10.5, row.button));
        static_cast<QHBoxLayout*>(row.button->layout())->insertWidget(0, row.brand, 0, Qt::AlignVCenter);
    }
    row.fallback->setVisible(!brand);
}

QList<RowButton*> MacThreadBubble::delegatedRows() const
{
    QList<RowButton*> rows;
    for (const DelegatedRow& row : m_delegatedRows)
        rows.append(row.button);
    return rows;
}

void MacThreadBubble::copyMessage()
{
    // Copies the full text even while only the short form is shown.
    copyPlainText(m_message.text);
    setCopied(true);
    // The timer is bound to this object, so it does not fire after the bubble is gone.
    QTimer::singleShot(CopiedMilliseconds, this, [this] { setCopied(false); });
}

void MacThreadBubble::setCopied(bool copied)
{
    if (copied == m_copied)
        return;
    m_copied = copied;
    // The style holds a fixed colour, so it is replaced together with the state; showMeta then
    // changes the icon and tooltip.
    m_copy->setButtonStyle(plainStyle(m_environment.colour(copied ? Palette::success : Palette::secondaryInk), 9.5,
                                      QFont::DemiBold, 2));
    showMeta();
}

// The menu belongs to the given parent. The caller decides when to show it and when it is deleted.
QMenu* MacThreadBubble::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    connect(menu->addAction(localized("Copy message")), &QAction::triggered, this, &MacThreadBubble::copyMessage);
    // Links are taken from the full text, so the menu also offers those a collapsed message hides.
    const QList<MacMarkdownLink> links = MacMarkdownParser::links(m_message.text);
    if (!links.isEmpty())
        menu->addSeparator();
    for (const MacMarkdownLink& link : links.mid(0, MaximumLinkItems)) {
        // Qt menus read an ampersand as a shortcut marker, so the ones in a label are made
        // literal.
        QAction* item = menu->addAction(literalAmpersands(localized("Copy link: %1").arg(sanitizedTerminalText(link.label))));
        const QString url = link.url;
        // The address is captured as a value, because the list of links ends with this function.
        // The menu is the context, so the connection ends with it.
        connect(item, &QAction::triggered, menu, [url] { copyPlainText(copyableLink(url)); });
    }
    return menu;
}

bool MacThreadBubble::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_body && event->type() == QEvent::ContextMenu) {
        QMenu* menu = makeContextMenu(this);
        // popup returns at once, so the menu cannot be deleted here and deletes itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        // Marks the event as handled, so neither the body nor its parents act on the same request.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MacThreadBubble::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void MacThreadBubble::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void MacThreadBubble::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    // Hovering affects only the details line, where the copy button appears or goes.
    showMeta();
}

void MacThreadBubble::refreshEnvironment()
{
    // The copy is stored because setCopied needs colours between environment changes. It is taken
    // first, as the swatches below refer into it.
    m_environment = MacControlEnvironment::of(this);
    const MacTheme::Swatches& swatches = m_environment.theme.swatches;
    const bool accent = m_environment.theme.accentColours;
    RowSurface surface{{RowShape::Kind::bubble, 14, 4, m_message.fromUser}};
    if (m_message.fromUser) {
        // With accent colours, the user's bubble is filled with the accent and has a faint
        // outline; without them it is filled with ink, written on in the canvas colour and has no
        // border.
        m_textColour = accent ? m_environment.colour(swatches.onAccent) : m_environment.colour(Palette::canvas);
        // The fill is a function that receives the environment and finds its colour then, unlike
        // the text colour, which is resolved here.
        surface.fill = accent ? RowInk([](const MacControlEnvironment& e) { return e.colour(e.theme.swatches.accent); })
                              : paletteInk(Palette::ink);
        if (accent)
            surface.border = [](const MacControlEnvironment& e) {
                return withOpacity(e.colour(e.theme.swatches.accentOutline), 0.32);
            };
        m_expandColour = withOpacity(m_textColour, 0.9);
    } else {
        m_textColour = m_environment.colour(Palette::ink);
        surface.fill = surfaceInk(Palette::surface, 1, Palette::ink, 0.075);
        surface.border = surfaceInk(Palette::separator, 0.85, Palette::separator, 0.45);
        m_expandColour = accent ? m_environment.colour(swatches.accentInk) : m_environment.colour(Palette::ink);
    }
    m_body->setSurface(std::move(surface));
    m_expand->setButtonStyle(plainStyle(m_expandColour, 11, QFont::DemiBold, 0));
    // The copied state is respected, so a theme change during the confirmation does not reset its
    // colour.
    m_copy->setButtonStyle(plainStyle(m_environment.colour(m_copied ? Palette::success : Palette::secondaryInk), 9.5,
                                      QFont::DemiBold, 2));
    // The text view takes a finished colour, so it is given its inputs again when the colour may
    // have changed.
    m_markdown->setInputs({displayedText(), m_textColour, m_message.fromUser, MarkdownPoints});
    m_column->setSpacing(qRound(m_environment.scaled(4)));
    setRowMetrics(m_metaRow, m_environment, 4, 0, 4);
    setRowMetrics(m_body->layout(), m_environment, 12, 8.5, 8);
    m_images->layout()->setSpacing(qRound(m_environment.scaled(6)));
    setRowMetrics(m_delegated->layout(), m_environment, 10, 6, 3);
    for (const DelegatedRow& row : std::as_const(m_delegatedRows))
        row.button->layout()->setSpacing(qRound(m_environment.scaled(5)));
}
