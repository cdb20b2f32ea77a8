/*
 * Holds a page at zero opacity through a graphics effect until its first Show event, then animates
 * the effect to full opacity. Once the animation has finished, the effect is taken off again.
 */
#include "panelroot/MacFadeIn.h"

#include "design/MacMotion.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

MacFadeIn::MacFadeIn(QWidget* page, bool reduced)
    : QObject(page)
    , m_page(page)
    , m_reduced(reduced)
{
    // With neither effect nor filter, opacity() answers 1.0 and shown() stays false.
    if (m_reduced)
        return;
    m_effect = new QGraphicsOpacityEffect(page);
    m_effect->setOpacity(0);
    page->setGraphicsEffect(m_effect);
    page->installEventFilter(this);
    // A page that is already on screen has had its Show event, so the fade starts here.
    if (page->isVisible())
        start();
}

double MacFadeIn::opacity() const
{
    return m_effect ? m_effect->opacity() : 1.0;
}

bool MacFadeIn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page && event->type() == QEvent::Show && !m_shown)
        start();
    // The page still has to handle the event itself.
    return false;
}

void MacFadeIn::start()
{
    m_shown = true;
    m_page->removeEventFilter(this);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(DurationMs);
    m_animation->setEasingCurve(MacMotion::easeInOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_effect)
            m_effect->setOpacity(value.toDouble());
    });
    connect(m_animation, &QVariantAnimation::finished, this, &MacFadeIn::finish);
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Taking the effect off deletes it, which clears m_effect, so opacity() then answers 1.0.
void MacFadeIn::finish()
{
    // A graphics effect renders the page through an offscreen pixmap; once opaque it only costs.
    if (m_effect && m_page->graphicsEffect() == m_effect)
        m_page->setGraphicsEffect(nullptr);
}
