/*
 * Builds one row, the badge at its start and the two buttons at its end, and redraws it from the
 * State passed to present. No State is kept, so each call has to carry the full picture: a member
 * left out counts as false.
 */
#include "settings/MacSettingsFooter.h"

#include "design/MacButton.h"
#include "design/MacPalette.h"
#include "design/MacPanelFooter.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbolLabel.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Sets both together, because an accessible name given earlier would not follow a new title.
void setButtonText(MacButton* button, const QString& text)
{
    button->setText(text);
    button->setAccessibleName(text);
}

}  // namespace

MacSettingsFooter::MacSettingsFooter(QWidget* parent)
    : QWidget(parent)
    , m_bar(new MacPanelFooter)
    , m_badge(new MacSymbolLabel(u"checkmark.circle.fill"_s, localized("Saved"),
                                 MacSymbolLabel::Look{11.5, QFont::Medium, 4}))
    , m_close(new MacButton(localized("Done"), MacSecondaryButtonStyle()))
    , m_save(new MacButton(localized("Save"), MacPrimaryButtonStyle()))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_bar);

    m_badge->setObjectName(u"settings-saved-badge"_s);
    m_badge->setColour(MacPalette::success);
    // Hidden until present asks for it.
    m_badge->hide();
    m_close->setObjectName(u"settings-close"_s);
    m_save->setObjectName(u"settings-save"_s);
    // The title stays as it is; this gives the button its first accessible name.
    setButtonText(m_close, m_close->text());
    setButtonText(m_save, m_save->text());
    for (MacButton* button : {m_close, m_save})
        MacInteractiveRegions::setInteractive(button);

    QHBoxLayout* row = m_bar->contentLayout();
    row->addWidget(m_badge);
    row->addStretch(1);
    row->addWidget(m_close);
    row->addWidget(m_save);
    connect(m_close, &QAbstractButton::clicked, this, &MacSettingsFooter::closeClicked);
    connect(m_save, &QAbstractButton::clicked, this, &MacSettingsFooter::saveClicked);
}

void MacSettingsFooter::present(const State& state)
{
    // The flag may outlast a new edit; the badge never stands beside one.
    m_badge->setVisible(state.badge && !state.unsavedEdits);
    // Both titles emit the same closeClicked; the receiver has to know whether edits are being
    // dropped.
    setButtonText(m_close, state.unsavedEdits ? localized("Cancel") : localized("Done"));
    setButtonText(m_save, state.saving ? localized("Saving…") : localized("Save"));
    // The "Saving…" title does not disable the button by itself, so the caller clears canSave
    // during a save.
    m_save->setEnabled(state.canSave);
}
