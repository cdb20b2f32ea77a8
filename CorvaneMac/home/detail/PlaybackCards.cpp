/*
 * Builds the widgets of the playback page's cards up front and fills them through present(). The
 * now-playing card holds the labels for all its kinds at once and picks among them by visibility
 * alone. The recent card makes a widget per line id, keeps it across calls and writes its texts
 * anew each time. Both show a line through the same summary widget, while the wake row joins its
 * two labels into one spoken name.
 */
#include "home/detail/PlaybackCards.h"

#include "design/AccessibleFactory.h"
#include "design/MacCardLabel.h"
#include "design/MacRowDivider.h"
#include "design/MacSymbolLabel.h"
#include "design/MacTextLabel.h"
#include "platform/StringTable.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int SummarySpacing = 6;
constexpr qreal BodyPoints = 13;

}  // namespace

PlaybackLineSummary::PlaybackLineSummary(QWidget* parent)
    : QWidget(parent)
    , m_subtitle(new MacTextLabel(QString(), MacTextLabel::Font::callout, MacPalette::inkSecondary))
    , m_text(new MacTextLabel(QString(), MacTextLabel::Font::headline, MacPalette::ink))
{
    m_subtitle->setObjectName(u"line-subtitle"_s);
    m_subtitle->wrapping();
    m_text->setObjectName(u"line-text"_s);
    m_text->selectable();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SummarySpacing);
    // Both labels are made without a parent; the layout gives them to this widget, which then owns
    // them.
    column->addWidget(m_subtitle);
    column->addWidget(m_text);
}

void PlaybackLineSummary::present(const QString& subtitle, const QString& text)
{
    m_subtitle->setText(subtitle);
    // A hidden label takes neither room nor spacing in the layout, so the text moves up to the top
    // when there is no subtitle.
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_text->setText(text);
}

PlaybackNowPlayingCard::PlaybackNowPlayingCard(QWidget* parent)
    : MacCard(parent)
    , m_playingHere(new MacSymbolLabel(u"waveform"_s, localized("Playing on this Mac"), {BodyPoints, QFont::Normal, 6, true}))
    , m_lastPlayed(new MacCardLabel(localized("Last played here")))
    , m_likely(new MacTextLabel(QString(), MacTextLabel::Font::calloutSemibold, MacPalette::inkSecondary))
    , m_activity(new MacTextLabel(localized("Hub reports playback activity"), MacTextLabel::Font::headline,
                                  MacPalette::ink))
    , m_summary(new PlaybackLineSummary)
{
    setObjectName(u"playback-now-playing"_s);
    m_playingHere->setObjectName(u"playback-playing-here"_s);
    m_playingHere->setAccentInk();
    m_likely->setObjectName(u"playback-likely-voice"_s);
    m_activity->setObjectName(u"playback-hub-activity"_s);
    m_activity->wrapping();
    contentLayout()->setSpacing(SummarySpacing);
    // This order is the order from top to bottom. The parts not wanted for a kind are hidden and
    // take no room.
    for (QWidget* part : std::initializer_list<QWidget*>{m_playingHere, m_lastPlayed, m_likely, m_activity, m_summary})
        addWidget(part);
}

void PlaybackNowPlayingCard::present(const Content& content)
{
    m_kind = content.kind;
    // A present subtitle marks that there is a line, even when it is empty; the summary then shows
    // the text alone.
    const bool withLine = content.subtitle.has_value();
    m_playingHere->setVisible(content.kind == Kind::playingHere);
    m_lastPlayed->setVisible(content.kind == Kind::lastPlayedHere);
    m_likely->setVisible(content.kind == Kind::hubReports && withLine);
    m_likely->setText(content.likelyVoice);
    m_activity->setVisible(content.kind == Kind::hubReports && !withLine);
    // While playing here only that label shows, even if the content carries a line. A hub report
    // shows the likely voice with the summary when it has a line, and the activity text when it
    // has none.
    m_summary->setVisible(content.kind != Kind::playingHere && withLine);
    // Without a line the summary keeps its former texts, which is harmless only because it was
    // hidden just above.
    if (withLine)
        m_summary->present(*content.subtitle, content.text);
}

PlaybackWakeRow::PlaybackWakeRow(QWidget* parent)
    : QWidget(parent)
    , m_phrase(localized("Wake phrase “Hey Mirel”", "MacTalkDelivery"))
    , m_value(new MacTextLabel(QString(), MacTextLabel::Font::headline, MacPalette::inkSecondary))
{
    registerAccessibleInterface<PlaybackWakeRow, CombinedAccessible>();
    setObjectName(u"playback-wake"_s);
    m_value->setObjectName(u"playback-wake-value"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new MacTextLabel(m_phrase, MacTextLabel::Font::headline, MacPalette::ink));
    row->addStretch(1);
    row->addWidget(m_value);
}

void PlaybackWakeRow::present(bool on)
{
    m_value->setText(on ? localized("On") : localized("Off"));
    // Built from the label just set, so the spoken value matches the shown one, as in "Wake phrase
    // “Hey Mirel”, On". It has to be renewed with each change of the value.
    setAccessibleName(m_phrase + u", "_s + m_value->text());
}

PlaybackRecentCard::PlaybackRecentCard(QWidget* parent)
    : MacCard(parent)
    , m_empty(new MacTextLabel(localized("No recent voice lines."), MacTextLabel::Font::headline,
                               MacPalette::inkSecondary))
    , m_rows(new QVBoxLayout)
{
    setObjectName(u"playback-recent"_s);
    m_empty->setObjectName(u"playback-no-recent"_s);
    addWidget(new MacCardLabel(localized("Recent voice lines")));
    addWidget(m_empty);
    m_rows->setContentsMargins(0, 0, 0, 0);
    contentLayout()->addLayout(m_rows);
    // Must be done before the first present(), whose sync fills this column.
    m_shown.setColumn(m_rows);
}

QWidget* PlaybackRecentCard::row(const QString& id) const
{
    return m_shown.value(id);
}

void PlaybackRecentCard::present(const QList<Row>& rows)
{
    m_empty->setVisible(rows.isEmpty());
    m_shown.sync(
        rows, [](const Row& each) { return each.id; },
        [](const Row& each) {
            auto* row = new QWidget;
            row->setObjectName(u"playback-line-"_s + each.id);
            auto* column = new QVBoxLayout(row);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(new MacRowDivider);
            column->addWidget(new PlaybackLineSummary);
            // The new row has no texts yet, and the update step below is empty: the divider
            // depends on the row's position, which that step is not given. The loop after it fills
            // new and kept rows alike.
            return row;
        },
        [](QWidget*, const Row&) {});
    for (qsizetype position = 0; position < rows.size(); ++position) {
        // Relies on sync having left the shown rows in the order of the list, so that one position
        // serves both.
        QWidget* row = m_shown[position];
        // Set on every pass, as a kept row can change place: the former first row gets its divider
        // back when a newer line comes in above it. The search result is used unchecked, so each
        // row must contain a divider and a summary.
        row->findChild<MacRowDivider*>()->setVisible(position > 0);
        row->findChild<PlaybackLineSummary*>()->present(rows[position].subtitle, rows[position].text);
    }
}
