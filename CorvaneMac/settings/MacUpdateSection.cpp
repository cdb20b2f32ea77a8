/*
 * Shows the update checker's state and passes the user's presses on to the checker or to the
 * caller's address opener. The connected checker signals all lead to refresh, which works out the
 * whole display again, so no signal has to say what changed. The automatic choice takes another
 * path: it goes into the page's staged edit, which the checker does not announce, so the setter
 * refreshes by itself. Without a checker the section still builds, with an unknown version and
 * Check Now disabled.
 */
#include "settings/MacUpdateSection.h"

#include "design/MacButton.h"
#include "design/MacRowDivider.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSwitch.h"
#include "design/MacTextLabel.h"
#include "platform/StringTable.h"
#include "settings/MacSelfUpdateControls.h"
#include "settings/detail/MacUpdateStatusRow.h"
#include "shell/MacInteractiveRegions.h"
#include "update/MacSelfUpdater.h"
#include "update/UpdateAvailability.h"
#include "update/UpdateOrigin.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Status = UpdateAvailability::Status;

namespace {

constexpr int Spacing = 8;

MacTextLabel* mutedText(const QString& text)
{
    auto* label = new MacTextLabel(text, MacTextLabel::Font::callout, MacPalette::inkSecondary);
    label->wrapping();
    return label;
}

MacButton* button(const QString& title, const QString& identifier)
{
    auto* made = new MacButton(title, MacSecondaryButtonStyle());
    made->setObjectName(identifier);
    MacInteractiveRegions::setInteractive(made);
    return made;
}

QString explanation()
{
    // The host in use is spliced between two separately translated pieces, whose edge spaces keep
    // the words apart.
    return localized("At most once a day while Corvane is open. The check is anonymous: it sends no account, device or "
                     "version details, though ") +
           UpdateOrigin::current().host +
           localized(" sees your IP address as with any web page. Corvane never downloads or installs updates by itself.");
}

}  // namespace

MacUpdateSection::MacUpdateSection(UpdateAvailability* updates, MacSelfUpdater* installer, AutomaticEdit automaticEdit,
                                   std::function<void(const QUrl&)> open, QWidget* parent)
    : QWidget(parent)
    , m_updates(updates)
    , m_installer(installer)
    , m_automaticEdit(std::move(automaticEdit))
    , m_open(std::move(open))
    , m_installed(new MacTextLabel({}, MacTextLabel::Font::headlineSemibold, MacPalette::ink))
    , m_status(new MacUpdateStatusRow)
    , m_check(button(localized("Check Now"), u"update-check"_s))
    , m_automatic(new MacSwitch(localized("Check automatically")))
{
    m_installed->setObjectName(u"update-installed"_s);
    m_status->setObjectName(u"update-status"_s);
    m_automatic->setObjectName(u"update-auto"_s);
    MacInteractiveRegions::setInteractive(m_automatic);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing);
    column->addWidget(m_installed);
    column->addWidget(m_status);
    // Creates the block and its buttons, which refresh uses without a null test, so this has to
    // come before the refresh that ends the constructor.
    column->addWidget(buildAvailableBlock());
    column->addWidget(m_check, 0, Qt::AlignLeft);
    column->addWidget(new MacRowDivider);
    column->addWidget(m_automatic, 0, Qt::AlignLeft);
    column->addWidget(mutedText(explanation()));

    connect(m_check, &MacButton::clicked, this, [this] {
        if (m_updates)
            m_updates->check(true);
    });
    connect(m_automatic, &MacSwitch::flipped, this, &MacUpdateSection::setAutomaticIsOn);
    if (updates) {
        connect(updates, &UpdateAvailability::statusChanged, this, &MacUpdateSection::refresh);
        connect(updates, &UpdateAvailability::laterChanged, this, &MacUpdateSection::refresh);
        connect(updates, &UpdateAvailability::availablePackageChanged, this, &MacUpdateSection::refresh);
        connect(updates, &UpdateAvailability::automaticChanged, this, &MacUpdateSection::refresh);
    }
    refresh();
}

QWidget* MacUpdateSection::buildAvailableBlock()
{
    m_available = new QWidget;
    m_notes = button(localized("Release Notes"), u"update-notes"_s);
    m_install = button(localized("Update…"), u"update-install"_s);
    m_later = button(localized("Later"), u"update-later"_s);
    auto* actions = new QHBoxLayout;
    for (MacButton* action : {m_notes, m_install, m_later})
        actions->addWidget(action, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    auto* block = new QVBoxLayout(m_available);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(Spacing);
    block->addWidget(mutedText(localized("Updating is optional. You can keep using this version.")));
    // Decided once, at construction. With no self-updater m_controls stays null, which is why
    // refresh tests it.
    if (m_installer) {
        m_controls = new MacSelfUpdateControls(m_installer, {}, [this] { openDownloadsPage(); });
        block->addWidget(m_controls);
    }
    block->addLayout(actions);

    connect(m_notes, &MacButton::clicked, this, &MacUpdateSection::openDownloadsPage);
    connect(m_install, &MacButton::clicked, this, [this] {
        // The press does nothing when the checker is gone, the platform has no link or no opener
        // was given.
        if (const std::optional<QUrl> link = m_updates ? updateLink(m_updates->platform()) : std::nullopt; link && m_open)
            m_open(*link);
    });
    connect(m_later, &MacButton::clicked, this, [this] {
        if (m_updates)
            m_updates->chooseLater();
    });
    return m_available;
}

// The platform test keeps the controls away when the checker follows releases for a platform other
// than the one this application runs on. The available version is not part of the test, so refresh
// checks it separately.
bool MacUpdateSection::showsSelfUpdateControls() const
{
    return m_installer && m_updates && m_updates->status() == Status::available && m_updates->availablePackage() &&
           m_updates->platform() == ApplicationPlatform;
}

void MacUpdateSection::openDownloadsPage() const
{
    if (m_updates && m_open)
        m_open(downloadsPage(m_updates->platform()));
}

bool MacUpdateSection::automaticIsOn() const
{
    // The condition asks whether a choice is staged, not what it is: a staged false gives false
    // even when the saved value is true. The getter is tested first because calling an empty
    // std::function throws.
    if (const std::optional<bool> staged = m_automaticEdit.get ? m_automaticEdit.get() : std::nullopt)
        return *staged;
    return m_updates && m_updates->automatic();
}

// With true saved, switching off stages false, and switching on again stages nothing, so no
// needless change is left to save. Without a checker there is no saved value to compare with, and
// either choice is staged. If there is no setter, the refresh puts the switch back.
void MacUpdateSection::setAutomaticIsOn(bool on)
{
    if (m_automaticEdit.set)
        m_automaticEdit.set(m_updates && on == m_updates->automatic() ? std::nullopt : std::optional(on));
    refresh();
}

void MacUpdateSection::cancelCheckOnDisappear()
{
    if (m_updates && m_updates->status() == Status::checking)
        m_updates->cancelCheck();
}

// Spontaneous hide events are not told apart, so minimising the window can cancel a running check
// too.
void MacUpdateSection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    cancelCheckOnDisappear();
}

void MacUpdateSection::refresh()
{
    // A missing checker counts as idle. An available status therefore implies that the checker
    // exists, which the Later line below relies on when it dereferences it.
    const Status status = m_updates ? m_updates->status() : Status::idle;
    m_installed->setText(m_updates ? m_updates->installedText() : localized("This version is unknown."));
    using Glyph = MacUpdateStatusRow::Glyph;
    const Glyph glyph = status == Status::checking ? Glyph::progress : status == Status::available ? Glyph::dot : Glyph::none;
    m_status->display(glyph, m_updates ? m_updates->statusText() : QString(),
                   status == Status::available ? MacPalette::ink : MacPalette::inkSecondary);
    const bool available = status == Status::available;
    m_available->setVisible(available);
    const bool controls = showsSelfUpdateControls();
    if (m_controls) {
        m_controls->setVisible(controls);
        // When controls is true, the checker and the package are known to be present; only the
        // version still needs its own test before the dereference.
        if (controls && m_updates->availableVersion())
            m_controls->setOffer({*m_updates->availableVersion(), *m_updates->availablePackage(), m_updates->local()});
    }
    // "Update…" is the fallback for an available release: it gives way to the self-update controls
    // and needs a link for the platform.
    m_install->setVisible(available && !controls && m_updates && updateLink(m_updates->platform()));
    m_later->setVisible(available && m_updates->offeredVersion().has_value());
    // Disabled during a check, so a second one cannot be started from here.
    m_check->setEnabled(m_updates && status != Status::checking);
    m_automatic->setOn(automaticIsOn());
}
