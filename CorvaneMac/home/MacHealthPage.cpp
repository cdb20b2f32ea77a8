#include "home/MacHealthPage.h"

#include "design/LayoutMetrics.h"
#include "design/MacButton.h"
#include "design/MacCard.h"
#include "design/MacCardLabel.h"
#include "design/MacEnvironment.h"
#include "design/MacPanelFooter.h"
#include "design/MacRowDivider.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbolLabel.h"
#include "design/MacTextLabel.h"
#include "home/MacPageBody.h"
#include "shell/MacPageNotice.h"
#include "hub/DisplayText.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "shell/MacPanelEnvironmentKeys.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int RowSpacing = 10;
constexpr int TitleGap = 12;
constexpr qreal BodyPoints = 13;

}  // namespace

// One row of the connection card: its title, then what it reports, as text and symbol in the
// report's colour.
class HealthStatusRow final : public QWidget {
public:
    HealthStatusRow(const QString& objectName, const QString& title, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_value(new MacSymbolLabel(QString(), QString(), {BodyPoints, QFont::Normal, 6, true}))
    {
        setObjectName(objectName);
        m_value->setObjectName(objectName + u"-value"_s);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new MacTextLabel(title, MacTextLabel::Font::headlineSemibold, MacPalette::ink));
        row->addSpacing(TitleGap);
        row->addStretch(1);
        row->addWidget(m_value);
    }

    void present(const MacHealthPage::Look& look)
    {
        m_value->setSymbol(look.symbol);
        m_value->setText(look.text);
        m_value->setColour(look.colour);
    }

private:
    MacSymbolLabel* m_value;
};

MacHealthPage::MacHealthPage(MacHubModel* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_body(new MacPageBody(false))
{
    setObjectName(u"health-page"_s);
    m_pairedCard = new MacCard;
    m_pairedCard->setObjectName(u"health-paired-hub"_s);
    m_pairedCard->addWidget(new MacCardLabel(localized("Paired hub")));
    m_address = new MacTextLabel(QString(), MacTextLabel::Font::headline, MacPalette::ink);
    m_address->setObjectName(u"health-hub-address"_s);
    m_address->selectable();
    m_pairedCard->addWidget(m_address);
    m_body->addSection(m_pairedCard);
    m_body->addSection(makeConnectionCard());
    m_noticeSlot.emplace(m_body->column());

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_body, 1);
    stack->addWidget(makeFooter());

    connect(hub, &MacHubModel::pairingChanged, this, &MacHealthPage::sync);
    connect(hub, &MacHubModel::pairingToConfirmChanged, this, &MacHealthPage::sync);
    connect(hub, &MacHubModel::reachableChanged, this, &MacHealthPage::sync);
    connect(hub, &MacHubModel::localServiceStatusChanged, this, &MacHealthPage::sync);
    connect(hub, &MacHubModel::errorChanged, this, &MacHealthPage::syncNotice);
    sync();
    syncNotice();
}

QWidget* MacHealthPage::makeConnectionCard()
{
    auto* card = new MacCard;
    card->setObjectName(u"health-connection"_s);
    card->addWidget(new MacCardLabel(localized("Connection")));
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(RowSpacing);
    m_hubRow = new HealthStatusRow(u"health-hub"_s, localized("Hub"));
    m_relayRow = new HealthStatusRow(u"health-relay"_s, localized("Relay"));
    m_speakerRow = new HealthStatusRow(u"health-speaker"_s, localized("Speaker"));
    column->addWidget(m_hubRow);
    column->addWidget(new MacRowDivider);
    column->addWidget(m_relayRow);
    column->addWidget(new MacRowDivider);
    column->addWidget(m_speakerRow);
    card->addWidget(rows);
    return card;
}

QWidget* MacHealthPage::makeFooter()
{
    auto* footer = new MacPanelFooter;
    footer->contentLayout()->addStretch(1);
    m_refresh = new MacButton(localized("Refresh"), MacSecondaryButtonStyle());
    m_refresh->setObjectName(u"health-refresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, &MacHealthPage::refresh);
    footer->addWidget(m_refresh);
    m_close = new MacButton(localized("Close"), MacSecondaryButtonStyle());
    m_close->setObjectName(u"health-close"_s);
    m_close->setAccessibleName(m_close->text());
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this))
            panel->dismiss();
    });
    footer->addWidget(m_close);
    return footer;
}

MacHealthPage::Look MacHealthPage::hubLook(bool reachable)
{
    if (reachable)
        return {localized("Connected"), u"checkmark.circle"_s, MacPalette::success};
    return {localized("Hub unreachable"), u"minus.circle"_s, MacPalette::danger};
}

MacHealthPage::Look MacHealthPage::agentLook(MacServiceStatus::State state)
{
    switch (state) {
    case MacServiceStatus::State::checking:
        return {localized("Checking"), u"circle.dotted"_s, MacPalette::inkSecondary};
    case MacServiceStatus::State::running:
        return {localized("Running"), u"checkmark.circle"_s, MacPalette::success};
    case MacServiceStatus::State::stopped:
        return {localized("Stopped"), u"minus.circle"_s, MacPalette::warning};
    case MacServiceStatus::State::unavailable:
        return {localized("Unavailable"), u"minus.circle"_s, MacPalette::warning};
    }
    Q_UNREACHABLE();
    return {};
}

void MacHealthPage::sync()
{
    const std::optional<QString> address = m_hub->displayedHubURL();
    m_pairedCard->setVisible(address.has_value());
    m_address->setText(address.value_or(QString()));
    m_hubRow->present(hubLook(m_hub->reachable()));
    const MacServiceStatus& services = m_hub->localServiceStatus();
    m_relayRow->present(agentLook(services.relay));
    m_speakerRow->present(agentLook(services.speaker));
    m_refresh->setText(m_refreshing ? localized("Refreshing…") : localized("Refresh"));
    m_refresh->setAccessibleName(m_refresh->text());
    m_refresh->setEnabled(!m_refreshing && m_hub->pairing().has_value());
}

void MacHealthPage::syncNotice()
{
    const std::optional<QString>& error = m_hub->error();
    m_noticeSlot->present(error ? std::optional(sanitizedDisplayText(*error)) : std::nullopt);
}

void MacHealthPage::refresh()
{
    if (m_refreshing)
        return;
    setRefreshing(true);
    const QPointer<MacHubModel> hub(m_hub);
    const QPointer<MacHealthPage> page(this);
    // Not the page's task: it outlives the page and publishes what it found.
    AsyncTask::start("health refresh", [hub, page](CancelToken token) { return runRefresh(hub, page, token); });
}

QCoro::Task<> MacHealthPage::runRefresh(QPointer<MacHubModel> hub, QPointer<MacHealthPage> page, CancelToken token)
{
    std::optional<MacServiceStatus> found;
    if (hub && !token.isCancelled()) {
        // Both start at once: the service manager is asked while the hub is read.
        QCoro::Task<> hubRead = hub->refresh(false, token);
        QCoro::Task<MacServiceStatus> agents = hub->loadLocalServiceStatus();
        try {
            co_await std::move(hubRead);
        } catch (...) {
            // The hub model reports its own failures.
        }
        found = co_await std::move(agents);
    }
    if (hub && found && !token.isCancelled())
        hub->publishLocalServiceStatus(*found);
    if (page)
        page->setRefreshing(false);
}

void MacHealthPage::setRefreshing(bool refreshing)
{
    if (refreshing == m_refreshing)
        return;
    m_refreshing = refreshing;
    sync();
    Q_EMIT refreshingChanged(refreshing);
}

void MacHealthPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Keyboard and assistive focus start on Close.
    m_close->setFocus(Qt::OtherFocusReason);
}
