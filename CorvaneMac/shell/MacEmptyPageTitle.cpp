/*
 * Puts a title label at the top of a page's layout and restyles it, margins and text included,
 * from a single environment observer.
 */
#include "shell/MacEmptyPageTitle.h"

#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacPalette.h"
#include "shell/MacPanelEnvironmentKeys.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal Padding = 16;
constexpr qreal TitlePoints = 15;

}  // namespace

MacEmptyPageTitle::MacEmptyPageTitle(QWidget* page)
    : QLabel(page)
{
    setObjectName(u"pageTitle"_s);
    // A title containing markup characters is shown literally.
    setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(this);
    // The stretch takes the remaining height, which holds the title at the top.
    layout->addStretch();
    MacEnvironment::observe(this, [this, layout] {
        const MacControlEnvironment environment = MacControlEnvironment::of(this);
        const int padding = qRound(environment.scaled(Padding));
        layout->setContentsMargins(padding, padding, padding, padding);
        setFont(environment.font(TitlePoints, QFont::DemiBold));
        // Starting from the current palette replaces the text colour alone and keeps the other
        // roles.
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, environment.colour(MacPalette::ink));
        setPalette(colours);
        setText(MacPanelState::title(MacEnvironment::value<MacPanelPageKey>(this)));
    });
}
