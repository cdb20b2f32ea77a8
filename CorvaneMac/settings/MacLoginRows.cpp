/*
 * Shows whether the program opens at login and holds a changed choice until it is applied. Two
 * sources meet in refresh: the status last read from the autostart entry, and the staged choice in
 * the shared edits, which wins for the switch. Flipping the switch only stages; applyLoginEdit
 * alone changes the entry, then reads it again.
 */
#include "settings/MacLoginRows.h"

#include "design/MacSwitch.h"
#include "design/MacTextLabel.h"
#include "platform/StringTable.h"
#include "settings/MacSettingsEdits.h"
#include "shell/MacInteractiveRegions.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MacLoginRows::MacLoginRows(AutostartEntry& entry, MacSettingsEdits* edits, QWidget* parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_edits(edits)
    , m_switch(new MacSwitch(localized("Open at login")))
    , m_unavailable(new QWidget)
    , m_detail(new MacTextLabel(QString(), MacTextLabel::Font::callout, MacPalette::inkSecondary))
{
    m_switch->setObjectName(u"settings-open-at-login"_s);
    MacInteractiveRegions::setInteractive(m_switch);
    m_detail->setObjectName(u"settings-login-detail"_s);
    m_detail->wrapping();

    // One element for assistive technologies, as the row reads.
    m_unavailable->setObjectName(u"settings-open-at-login-unavailable"_s);
    m_unavailable->setAccessibleName(localized("Open at login") + u", "_s + localized("Unavailable"));
    auto* unavailable = new QHBoxLayout(m_unavailable);
    unavailable->setContentsMargins(0, 0, 0, 0);
    // The label texts are already in the row's accessible name, so the labels' own names are
    // cleared.
    for (auto* part : {new MacTextLabel(localized("Open at login"), MacTextLabel::Font::headline, MacPalette::ink),
                       new MacTextLabel(localized("Unavailable"), MacTextLabel::Font::headline, MacPalette::inkSecondary)}) {
        part->setAccessibleName(QString());
        unavailable->addWidget(part);
        // The count is 1 only after the first label, so the stretch goes between the two; after
        // the second it is 3.
        if (unavailable->count() == 1)
            unavailable->addStretch(1);
    }

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    rows->addWidget(m_switch);
    rows->addWidget(m_unavailable);
    rows->addWidget(m_detail);

    connect(m_switch, &MacSwitch::flipped, this, &MacLoginRows::stage);
    connect(m_edits, &MacSettingsEdits::changed, this, &MacLoginRows::refresh);
    // The entry can change outside the program while another application is in front, so it is
    // read again on return.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshLoginStatus();
    });
    refreshLoginStatus();
}

bool MacLoginRows::loginIsOn() const
{
    // Any other status, including an unavailable one, counts as off.
    return m_status == Status::enabled;
}

QString MacLoginRows::loginStatusText(Status status)
{
    switch (status) {
    case Status::notRegistered:
        return localized("Corvane stays closed when you sign in.");
    case Status::enabled:
        return localized("Corvane will open when you sign in.");
    case Status::notFound:
        return localized("Install Corvane outside the temporary folder to open at login.", "MacPolish");
    case Status::unavailable:
        break;
    }
    // Reached by breaking out of the switch, so a value outside the listed cases gets this text
    // too.
    return localized("Login item status is unavailable.");
}

void MacLoginRows::refreshLoginStatus()
{
    m_status = m_entry.status();
    refresh();
}

void MacLoginRows::refresh()
{
    const bool found = m_status != Status::notFound;
    m_switch->setVisible(found);
    m_unavailable->setVisible(!found);
    // The switch shows the staged choice, while the detail keeps describing the real entry. With
    // the entry enabled and "off" staged, the switch is off and the text still says the program
    // will open.
    m_switch->setOn(m_edits->loginEdit().value_or(loginIsOn()));
    m_detail->setText(loginDetail());
}

void MacLoginRows::stage(bool on)
{
    // Back to what the entry already is: nothing to change.
    m_edits->setLoginEdit(on != loginIsOn() ? std::optional(on) : std::nullopt);
    refresh();
}

std::optional<QString> MacLoginRows::applyLoginEdit()
{
    const std::optional<bool> staged = m_edits->loginEdit();
    if (!staged)
        return std::nullopt;
    const bool changed = *staged ? m_entry.registerEntry() : m_entry.unregisterEntry();
    // Cleared before the status is read, so the refresh that follows shows the entry itself and
    // not the old choice.
    if (changed)
        m_edits->setLoginEdit(std::nullopt);
    // Read after a failure as well, since the status may differ from the one last shown.
    refreshLoginStatus();
    if (changed)
        return std::nullopt;
    return localized("Couldn’t change whether Corvane opens at login.");
}
