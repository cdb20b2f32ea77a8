/*
 * Turns the updater's phase into what one row of buttons, a bar and a status line show. Presses go
 * to the updater and change no widget themselves; its phaseChanged signal comes back to refresh,
 * which works out the whole view from the current phase. The offer is held beside that and read
 * when a run starts. The updater may be missing or go away first, and presses meant for it then do
 * nothing.
 */
#include "settings/MacSelfUpdateControls.h"

#include "design/MacButton.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacTextLabel.h"
#include "design/PlainText.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using PhaseKind = MacSelfUpdater::Phase::Kind;

namespace {

// Pixels between the button row and the status line.
constexpr int Spacing = 6;
// The bar's steps: a tenth of a percent.
constexpr int ProgressSteps = 1000;

// Made without a parent: the button gets one when the row it is added to joins the widget's own
// layout.
MacButton* button(const QString& title, MacButtonStyle style, const QString& identifier)
{
    auto* made = new MacButton(title, std::move(style));
    made->setObjectName(identifier);
    MacInteractiveRegions::setInteractive(made);
    return made;
}

}  // namespace

MacSelfUpdateControls::MacSelfUpdateControls(MacSelfUpdater* installer, Offer offer, std::function<void()> openWebsite,
                                             QWidget* parent)
    : QWidget(parent)
    , m_installer(installer)
    , m_offer(std::move(offer))
    , m_openWebsite(std::move(openWebsite))
    , m_relaunch(button(literalAmpersands(localized("Update & Relaunch")), MacPrimaryButtonStyle(), u"update-relaunch"_s))
    , m_cancel(button(localized("Cancel"), MacSecondaryButtonStyle(), u"update-relaunch-cancel"_s))
    , m_retry(button(localized("Try Again"), MacSecondaryButtonStyle(), u"update-relaunch-retry"_s))
    , m_website(button(localized("Open Website"), MacSecondaryButtonStyle(), u"update-open-website"_s))
    , m_progress(new QProgressBar)
    , m_status(new MacTextLabel({}, MacTextLabel::Font::callout, MacPalette::inkSecondary))
{
    m_progress->setObjectName(u"update-relaunch-progress"_s);
    m_progress->setAccessibleName(localized("Update progress"));
    m_progress->setTextVisible(false);
    m_status->setObjectName(u"update-relaunch-status"_s);
    m_status->wrapping();

    auto* row = new QHBoxLayout;
    for (MacButton* action : {m_relaunch, m_cancel, m_retry, m_website}) {
        action->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    // The bar takes the rest of the row; without it the buttons keep to the start.
    row->addWidget(m_progress, 1, Qt::AlignVCenter);
    row->addStretch(0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing);
    column->addLayout(row);
    column->addWidget(m_status);

    // The default action: Return presses it wherever the focus is in the window, while it shows.
    auto* returnKey = new QShortcut(QKeySequence(Qt::Key_Return), m_relaunch);
    // click() emits the same signal as a mouse press, so Return and the pointer share one path
    // into start.
    connect(returnKey, &QShortcut::activated, m_relaunch, &QAbstractButton::click);
    connect(m_relaunch, &MacButton::clicked, this, &MacSelfUpdateControls::start);
    connect(m_retry, &MacButton::clicked, this, &MacSelfUpdateControls::start);
    connect(m_cancel, &MacButton::clicked, this, [this] {
        // m_installer is a QPointer and turns null if the updater is destroyed before these
        // controls.
        if (m_installer)
            m_installer->cancel();
    });
    connect(m_website, &MacButton::clicked, this, [this] {
        if (m_openWebsite)
            m_openWebsite();
    });
    if (installer)
        connect(installer, &MacSelfUpdater::phaseChanged, this, &MacSelfUpdateControls::refresh);
    // The signal tells of later changes alone; a run may be under way already when the controls
    // are made.
    refresh();
}

void MacSelfUpdateControls::setOffer(Offer offer)
{
    // Nothing is redrawn, since no text here names the release. The next start reads the new
    // offer.
    m_offer = std::move(offer);
}

void MacSelfUpdateControls::start()
{
    // Also serves Try Again, so a retry takes the offer as it stands now, which setOffer may have
    // replaced since the failed run began.
    if (m_installer)
        m_installer->start(m_offer.package, m_offer.release, m_offer.current);
}

std::optional<QString> MacSelfUpdateControls::statusText(const MacSelfUpdater::Phase& phase)
{
    switch (phase.kind) {
    case PhaseKind::downloading: {
        // Only the whole part of the percentage counts: 99.9% is still 99%.
        const auto percent = static_cast<qint64>(std::floor(phase.fraction * 100));
        return localized("Downloading… %1%").arg(percent);
    }
    case PhaseKind::failed:
        // Without an error the text is empty but still a value, so refresh keeps the line visible,
        // unlike for idle.
        return phase.error ? phase.error->message() : QString();
    case PhaseKind::idle:
        return std::nullopt;
    case PhaseKind::verifying:
        return localized("Verifying signature…");
    case PhaseKind::installing:
        return localized("Installing & relaunching…");
    }
    // Reached by a value outside the cases. With no default in the switch, compilers that check
    // enum switches can point out a kind added later.
    return std::nullopt;
}

void MacSelfUpdateControls::refresh()
{
    const MacSelfUpdater::Phase phase = m_installer ? m_installer->phase() : MacSelfUpdater::Phase();
    const bool running = phase.isBusy();
    const bool failed = phase.kind == PhaseKind::failed;
    m_relaunch->setVisible(phase.kind == PhaseKind::idle);
    m_cancel->setVisible(running);
    // Whether Cancel shows follows isBusy; installing alone turns it off, so from then on a run
    // cannot be cancelled here.
    m_cancel->setEnabled(phase.kind != PhaseKind::installing);
    // Try Again needs an error that offers it, while Open Website shows for every failure and so
    // leaves a way on when a retry is not offered.
    m_retry->setVisible(failed && phase.error && phase.error->offersTryAgain());
    m_website->setVisible(failed);

    m_progress->setVisible(running);
    if (phase.kind == PhaseKind::downloading) {
        // Set each time, since another phase may have left the bar at its indeterminate 0 to 0.
        m_progress->setRange(0, ProgressSteps);
        // A fraction of 0.4567 becomes 456.7 and rounds to step 457, while the status line floors
        // the same fraction to 45%. The clamp keeps the value within the bar's range.
        m_progress->setValue(static_cast<int>(std::lround(std::clamp(phase.fraction, 0.0, 1.0) * ProgressSteps)));
    } else {
        m_progress->setRange(0, 0);  // indeterminate
    }

    const std::optional<QString> text = statusText(phase);
    m_status->setVisible(text.has_value());
    m_status->setText(text.value_or(QString()));
    m_status->setColour(failed ? MacPalette::ink : MacPalette::inkSecondary);
}
