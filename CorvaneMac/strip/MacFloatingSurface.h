#pragma once

#include <QWidget>

class MacPanelBackdrop;

// The floating panel's body: its glass, with corners rounded like the rounded surface that holds
// it (MacStripSurface), behind what it holds. The glass lies at the bottom of the content it
// holds, so that it sees the environment the content provides (the glass theme and the colour
// scheme of a window backdrop).
class MacFloatingSurface final : public QWidget {
    Q_OBJECT

public:
    explicit MacFloatingSurface(QWidget* parent = nullptr);

    // Fills the surface with `content`, which it then owns; with none, the body stands alone.
    void setContent(QWidget* content);
    const MacPanelBackdrop& backdrop() const { return *m_backdrop; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    MacPanelBackdrop* m_backdrop;
    QWidget* m_content = nullptr;
};
