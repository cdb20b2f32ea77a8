/*
 * Shows one thread that needs attention: a clickable header and, below it, a part for the thread's
 * question. When the card is shown with no lookup running, it starts one, which waits for its turn
 * in the QuestionLookups, asks the attention model for the question and hands it to setQuestion;
 * that updates the badge and rebuilds the lower part. Hiding or destroying the card cancels the
 * lookup. Texts come from refreshTexts, which ends in refreshStatus, while refreshEnvironment
 * stores the colours that paintEvent uses; a changed item needs both.
 */
#include "attentionviews/MacNeedsCard.h"

#include "attention/MacAttentionModel.h"
#include "attentionviews/MacAttentionQuestionView.h"
#include "attentionviews/detail/HoverButton.h"
#include "attentionviews/detail/QuestionLookups.h"
#include "attentionviews/detail/SymbolTag.h"
#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacFocusRing.h"
#include "design/MacPaletteAliases.h"
#include "design/MacRowDivider.h"
#include "design/MacTextLabel.h"
#include "hub/AgentDisplayName.h"
#include "hub/CleanedText.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNotice.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal CornerRadius = 11;
constexpr int ColumnSpacing = 9;
constexpr int HeaderHorizontalPadding = 11;
constexpr int HeaderVerticalPadding = 10;
constexpr qreal HoverFillOpacity = 0.045;

constexpr SymbolTagLook StatusLook{.symbolPoints = 10, .textPoints = 10.5, .weight = QFont::DemiBold,
                                   .horizontalPadding = 7, .verticalPadding = 3, .scaled = true};
constexpr SymbolTagLook DistinguisherLook{.textPoints = 10, .weight = QFont::Medium, .monospacedFont = true,
                                          .horizontalPadding = 5, .verticalPadding = 1.5, .cornerRadius = 4,
                                          .scaled = true};
// Fixed sizes, unlike the header's.
constexpr SymbolTagLook QuestionLineLook{.symbolPoints = 10, .textPoints = 11, .weight = QFont::Normal, .spacing = 5};

// Gives content side and bottom margins but none on top, since the column's spacing already makes
// the gap above.
QWidget* padded(QWidget* content, int horizontal, int bottom)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(horizontal, 0, horizontal, bottom);
    layout->addWidget(content);
    return box;
}

}  // namespace

// The card's header: badge, title and place rows over a hover fill, opening the thread.
class NeedsCardHeader final : public HoverButton {
public:
    // Builds an empty header: the card fills in the texts through refreshTexts and refreshStatus,
    // and the badge's fill through refreshEnvironment.
    explicit NeedsCardHeader(QWidget* parent)
        : HoverButton(parent)
        , status(new SymbolTag(StatusLook))
        , chevron(new SymbolTag(SymbolTagLook::symbol(10.5, true)))
        , title(new MacTextLabel(QString(), MacTextLabel::Font::headlineSemibold, MacContentPalette::ink))
        , distinguisher(new SymbolTag(DistinguisherLook))
        , device(new SymbolTag(SymbolTagLook::symbol(10, true)))
        , subtitle(new MacTextLabel(QString(), MacTextLabel::Font::callout, MacContentPalette::muted))
        , placeRow(new QWidget)
    {
        setObjectName(u"needs-row"_s);
        auto* rows = new QVBoxLayout(this);
        rows->setContentsMargins(HeaderHorizontalPadding, HeaderVerticalPadding, HeaderHorizontalPadding,
                                 HeaderVerticalPadding);
        rows->setSpacing(6);
        auto* badges = new QHBoxLayout;
        badges->setSpacing(6);
        status->setObjectName(u"needs-status"_s);
        badges->addWidget(status);
        badges->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding));
        chevron->setSymbol(u"chevron.right"_s);
        badges->addWidget(chevron);
        rows->addLayout(badges);
        auto* titles = new QHBoxLayout;
        titles->setSpacing(6);
        title->setObjectName(u"needs-title"_s);
        title->sized(13.5, QFont::DemiBold).wrapping(2);
        // Takes the spare width, which keeps the distinguisher to the right. Both are aligned to
        // the top, so the distinguisher stays beside the first line when the title wraps to two.
        titles->addWidget(title, 1, Qt::AlignTop);
        distinguisher->setObjectName(u"needs-distinguisher"_s);
        distinguisher->setInk({MacContentPalette::muted});
        distinguisher->setFill(PaletteTint{MacContentPalette::ink, 0.08});
        titles->addWidget(distinguisher, 0, Qt::AlignTop);
        rows->addLayout(titles);
        auto* place = new QHBoxLayout(placeRow);
        place->setContentsMargins(0, 0, 0, 0);
        place->setSpacing(5);
        device->setObjectName(u"needs-device"_s);
        device->setInk({MacContentPalette::faint});
        place->addWidget(device);
        subtitle->setObjectName(u"needs-subtitle"_s);
        subtitle->sized(11.5, QFont::Normal).elided(Qt::ElideRight);
        place->addWidget(subtitle, 1);
        rows->addWidget(placeRow);
        // Gives the chevron its resting colour, which nothing has set so far. The call reaches
        // this class's own override, since its constructor is already running.
        hoverChanged();
    }

    SymbolTag* status;
    SymbolTag* chevron;
    MacTextLabel* title;
    SymbolTag* distinguisher;
    SymbolTag* device;
    MacTextLabel* subtitle;
    QWidget* placeRow;

protected:
    void hoverChanged() override { chevron->setInk({isHovering() ? MacContentPalette::ink : MacContentPalette::faint}); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const MacControlEnvironment environment = MacControlEnvironment::of(this);
        if (isHovering())
            ControlPainting::fillRounded(painter, rect(), CornerRadius, environment.ink(HoverFillOpacity));
        if (MacFocusRing::shows(*this))
            ControlPainting::strokeInside(painter, rect(), CornerRadius,
                                          environment.colour(environment.theme.swatches.focus),
                                          ControlPainting::FocusRingWidth);
    }
};

MacNeedsCard::MacNeedsCard(MacAttentionModel* attention, InboxThread item,
                           std::function<void(const InboxThread&)> openThread, QuestionLookups* lookups,
                           QWidget* parent)
    : QWidget(parent)
    , m_attention(attention)
    , m_item(std::move(item))
    , m_openThread(std::move(openThread))
    , m_lookups(lookups)
    , m_header(new NeedsCardHeader(this))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(u"needs-card"_s);
    // Its height follows its width: the layout asks heightForWidth.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(ColumnSpacing);
    m_column->addWidget(m_header);
    MacInteractiveRegions::setInteractive(m_header);
    connect(m_header, &QAbstractButton::clicked, this, [this] {
        if (m_openThread)
            m_openThread(m_item);
    });
    if (m_attention) {
        // The distinguisher and the accessible title follow the lists of the attention model.
        connect(m_attention, &MacAttentionModel::needsChanged, this, &MacNeedsCard::refreshTexts);
        connect(m_attention, &MacAttentionModel::snoozedChanged, this, &MacNeedsCard::refreshTexts);
    }
    refreshTexts();
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

MacNeedsCard::~MacNeedsCard()
{
    // The lookup holds only a QPointer to the card and can outlast it; cancelling tells it that
    // its result is no longer wanted.
    m_lookup.cancel();
}

QWidget* MacNeedsCard::header() const
{
    return m_header;
}

// Snoozed wins over the question: a snoozed thread with an open ask still reads Snoozed. With no
// question so far, or one that is empty, unavailable or closed, the badge falls back to Needs
// reply.
MacNeedsCard::Status MacNeedsCard::status(const InboxThread& item, const std::optional<MacAttentionQuestion>& question)
{
    if (item.snoozed)
        return {u"moon.zzz.fill"_s, localized("Snoozed"), MacContentPalette::muted};
    if (question && question->kind == MacAttentionQuestion::Kind::ask)
        return {u"questionmark.circle.fill"_s, localized("Question waiting"), MacContentPalette::warning};
    return {u"exclamationmark.bubble.fill"_s, localized("Needs reply"), MacContentPalette::warning};
}

// Joins machine and agent, dropping empty parts so that no separator is left over: machine "mini"
// without an agent gives just "mini". The origin stands in only when both are empty. The result
// may itself be empty, in which case refreshTexts hides the place row.
QString MacNeedsCard::subtitle(const InboxThread& item)
{
    const QString machine = trimmedWhiteSpace(cleanedAndCut(item.machine));
    const QString agent = agentDisplayName(item.agent).value_or(QString());
    QStringList parts{machine, agent};
    parts.removeAll(QString());
    if (!parts.isEmpty())
        return parts.join(u" · "_s);
    return cleanedAndCut(item.origin);
}

QString MacNeedsCard::deviceSymbol(const InboxThread& item)
{
    // The space keeps words from forming across the joint: machine "grip" and origin "cloud" would
    // otherwise read "gripcloud" and match "pc". The raw texts will do because they are only
    // searched here, not shown.
    const QString key = (item.machine + u' ' + item.origin).toLower();
    const auto mentions = [&key](std::initializer_list<QStringView> words) {
        return std::any_of(words.begin(), words.end(), [&key](QStringView word) { return key.contains(word); });
    };
    // The first group that matches wins, so the order of the tests matters: "desk-linux" contains
    // words of two groups and gets the desktop symbol. With no match at all the result is a
    // laptop.
    if (mentions({u"desk", u"pc", u"win"}))
        return u"desktopcomputer"_s;
    if (mentions({u"server", u"linux"}))
        return u"server.rack"_s;
    if (mentions({u"iphone", u"phone"}))
        return u"iphone"_s;
    return u"laptopcomputer"_s;
}

void MacNeedsCard::setItem(const InboxThread& item)
{
    if (item == m_item)
        return;
    m_item = item;
    refreshTexts();
    // The snoozed flag also decides the badge's fill and the card's border, which refreshTexts
    // leaves alone.
    refreshEnvironment();
}

void MacNeedsCard::refreshTexts()
{
    m_header->title->setText(m_item.displayTitle());
    const std::optional<QString> distinguisher = m_attention ? m_attention->distinguisher(m_item) : std::nullopt;
    m_header->distinguisher->setText(distinguisher.value_or(QString()));
    m_header->distinguisher->setVisible(distinguisher.has_value());
    const QString place = subtitle(m_item);
    m_header->subtitle->setText(place);
    m_header->device->setSymbol(deviceSymbol(m_item));
    m_header->placeRow->setVisible(!place.isEmpty());
    m_needsTitle = m_attention ? m_attention->needsTitle(m_item) : m_item.displayTitle();
    // Has to come last: refreshStatus reads m_needsTitle and the subtitle label's text, both set
    // above.
    refreshStatus();
}

void MacNeedsCard::refreshStatus()
{
    const Status shown = status(m_item, m_question);
    m_header->status->setSymbol(shown.symbol);
    m_header->status->setText(shown.text);
    m_header->status->setInk({shown.colour});
    // Empty parts are removed before joining so that no stray comma is left: "Fix tests", "Needs
    // reply" and no place give "Fix tests, Needs reply".
    QStringList label{m_needsTitle, shown.text, m_header->subtitle->text()};
    label.removeAll(QString());
    m_header->setAccessibleName(label.join(u", "_s));
    setAccessibleName(m_header->accessibleName());
}

void MacNeedsCard::refreshEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    // The badge's wash: the card tint, or a faint ink for a snoozed thread.
    const bool snoozed = m_item.snoozed;
    m_header->status->setFill(snoozed ? PaletteTint{MacContentPalette::ink, 0.08}
                                      : PaletteTint{MacContentPalette::warningWash, MacPageNotice::washOpacity(m_environment.glass)});
    update();
}

void MacNeedsCard::setQuestion(MacAttentionQuestion question)
{
    // m_question is empty until the first lookup delivers, so the first question always passes. An
    // equal one from a later lookup stops here and leaves the question part, with its buttons and
    // any answer in progress, as it is.
    if (question == m_question)
        return;
    m_question = std::move(question);
    refreshStatus();
    showQuestion();
}

void MacNeedsCard::showQuestion()
{
    // Deletes the old part together with its children. Qt takes a destroyed widget out of its
    // layout, so m_column needs no clearing of its own.
    delete m_questionPart;
    m_questionPart = nullptr;
    if (!m_question)
        return;
    m_questionPart = new QWidget;
    auto* part = new QVBoxLayout(m_questionPart);
    part->setContentsMargins(0, 0, 0, 0);
    part->setSpacing(ColumnSpacing);
    if (m_question->kind == MacAttentionQuestion::Kind::ask) {
        part->addWidget(padded(new MacRowDivider, HeaderHorizontalPadding, 0));
        // The ask is dereferenced unchecked, so a question of this kind has to come with one.
        part->addWidget(padded(new MacAttentionQuestionView(m_attention, m_item, *m_question->ask),
                               HeaderHorizontalPadding, HeaderVerticalPadding));
    } else {
        auto* line = new SymbolTag(QuestionLineLook);
        line->setObjectName(u"needs-question-line"_s);
        switch (m_question->kind) {
        case MacAttentionQuestion::Kind::empty:
            line->setSymbol(u"clock"_s);
            line->setText(localized("No question yet"));
            line->setInk({MacContentPalette::muted});
            break;
        case MacAttentionQuestion::Kind::unavailable:
            line->setSymbol(u"exclamationmark.triangle"_s);
            line->setText(localized("Question unavailable"));
            line->setInk({MacContentPalette::warning});
            break;
        case MacAttentionQuestion::Kind::closed:
        // Not reached for ask, which the branch above takes; the label completes a switch that has
        // no default.
        case MacAttentionQuestion::Kind::ask:
            line->setSymbol(u"checkmark.circle"_s);
            line->setText(localized("Question answered"));
            line->setInk({MacContentPalette::muted});
            break;
        }
        auto* row = new QHBoxLayout;
        row->setContentsMargins(HeaderHorizontalPadding, 0, HeaderHorizontalPadding, 9);
        row->addWidget(line);
        row->addStretch(1);
        part->addLayout(row);
    }
    m_column->addWidget(m_questionPart);
}

void MacNeedsCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_lookup.isFinished())
        return;
    // Captures copies and a QPointer to the card, and lookUp is static, so the lookup does not go
    // through the card until it has checked that it still exists.
    m_lookup = AsyncTask::start("needs question lookup", [card = QPointer(this), attention = m_attention,
                                                          lookups = m_lookups, item = m_item](CancelToken token) {
        return lookUp(card, attention, lookups, item, std::move(token));
    });
}

void MacNeedsCard::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A running lookup sees this through its token: it either skips the call to the model or drops
    // the answer.
    m_lookup.cancel();
}

QCoro::Task<> MacNeedsCard::lookUp(QPointer<MacNeedsCard> card, QPointer<MacAttentionModel> attention,
                                   QPointer<QuestionLookups> lookups, InboxThread item, CancelToken token)
{
    // Held in an optional so that the turn can end early at the reset below; on any other way out
    // its destructor ends it.
    std::optional<QuestionLookupTurn> turn;
    if (lookups) {
        co_await lookups->take(token);
        turn.emplace(lookups);
    }
    // While the lookup waited for its turn, the model may have gone or the card may have been
    // hidden.
    if (!attention || token.isCancelled())
        co_return;
    MacAttentionQuestion question = co_await attention->question(std::move(item), token);
    // Gives up the turn before the card rebuilds its widgets, which does not need it.
    turn.reset();
    if (card && !token.isCancelled())
        card->setQuestion(std::move(question));
}

void MacNeedsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool glass = m_environment.glass.isGlass();
    const QColor fill = glass ? m_environment.ink(0.055) : m_environment.colour(MacContentPalette::surface);
    ControlPainting::fillRounded(painter, rect(), CornerRadius, fill);
    // Snoozed threads get the plain separator border. The others get a warning border, a little
    // fainter on glass, at 0.35, than the 0.42 used elsewhere.
    const QColor border = m_item.snoozed ? m_environment.colour(MacContentPalette::separator)
                                         : withOpacity(m_environment.colour(MacContentPalette::warning), glass ? 0.35 : 0.42);
    ControlPainting::strokeInside(painter, rect(), CornerRadius, border,
                                  m_environment.appearance.increasedContrast ? 1.5 : 1);
}
