#pragma once

#include <QLabel>

// The title of a panel page whose content is not built yet: the page's own title (as the panel
// names the page it is shown on) at the top of an otherwise empty page.
class MacEmptyPageTitle final : public QLabel {
    Q_OBJECT

public:
    // Lays page out as this title over empty space.
    explicit MacEmptyPageTitle(QWidget* page);
};
