#pragma once

#include <QObject>
#include <QPointer>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QWidget;

// Fades a newly shown page in: the page starts transparent and reaches full opacity over 0.28 s
// (ease in and out) the first time it comes on screen, once for its whole life. A reduced fade
// (low resource or reduced motion) shows the page at full opacity at once. Lives as a child of the
// page it fades.
class MacFadeIn final : public QObject {
    Q_OBJECT

public:
    static constexpr int DurationMs = 280;

    MacFadeIn(QWidget* page, bool reduced);

    bool reduced() const { return m_reduced; }
    bool shown() const { return m_shown; }
    // The page's opacity now, part-way through the fade included.
    double opacity() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void finish();

    QWidget* m_page;
    const bool m_reduced;
    bool m_shown = false;
    QPointer<QGraphicsOpacityEffect> m_effect;
    QVariantAnimation* m_animation = nullptr;
};
