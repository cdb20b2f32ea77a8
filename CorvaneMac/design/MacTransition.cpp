#include "design/MacTransition.h"

#include "design/MacEffectNesting.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

// Draws its widget faded, scaled about a point and sunk as far as the widget is away.
class TransitionEffect final : public QGraphicsEffect {
public:
    TransitionEffect(MacTransitionLook away, QWidget* widget) : QGraphicsEffect(widget), m_widget(*widget), m_away(away)
    {
    }

    void setPresence(qreal presence)
    {
        m_presence = presence;
        update();
    }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override
    {
        return rect.adjusted(0, std::min(0.0, m_away.drop), 0, std::max(0.0, m_away.drop));
    }

    void draw(QPainter* painter) override
    {
        const qreal away = 1 - m_presence;
        if (away == 0 && !MacEffectNesting::holdsEffects(m_widget)) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
        const QPointF pivot(box.left() + m_away.anchor.x() * box.width(), box.top() + m_away.anchor.y() * box.height());
        const qreal scale = 1 - (1 - m_away.scale) * away;
        painter->save();
        painter->setOpacity(painter->opacity() * std::clamp(m_presence, 0.0, 1.0));
        painter->translate(0, m_away.drop * away);
        painter->translate(pivot);
        painter->scale(scale, scale);
        painter->translate(-pivot);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    const QWidget& m_widget;
    MacTransitionLook m_away;
    qreal m_presence = 1;
};

MacTransition::MacTransition(QWidget* widget, MacTransitionMotion motion, MacTransitionLook away)
    : QObject(widget)
    , m_widget(widget)
    , m_motion(std::move(motion))
    , m_away(away)
    , m_shown(!widget->isHidden() || !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
    , m_presence(m_shown ? 1 : 0)
{
    setObjectName(u"transition"_s);
    if (const auto* timed = std::get_if<MacTimedAnimation>(&m_motion)) {
        m_run.setDuration(int(timed->duration * 1000));
        m_run.setEasingCurve(timed->curve);
        m_run.setStartValue(0.0);
        m_run.setEndValue(1.0);
    } else {
        // A spring runs on its own clock: the animation counts seconds, the spring says how far.
        const double settling = std::get<MacSpringAnimation>(m_motion).settlingTime();
        m_run.setDuration(int(settling * 1000));
        m_run.setStartValue(0.0);
        m_run.setEndValue(settling);
    }
    connect(&m_run, &QVariantAnimation::valueChanged, this, &MacTransition::step);
    connect(&m_run, &QVariantAnimation::finished, this, &MacTransition::settle);
}

MacTransition::~MacTransition() = default;

MacTransition& MacTransition::of(QWidget* widget, MacTransitionMotion motion, MacTransitionLook away)
{
    if (auto* made = widget->findChild<MacTransition*>(u"transition"_s, Qt::FindDirectChildrenOnly))
        return *made;
    return *new MacTransition(widget, std::move(motion), away);
}

void MacTransition::setShown(bool shown, bool animated)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown)
        m_widget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    moveTo(shown ? 1 : 0, animated);
}

void MacTransition::replace(MacTransition& leaving, bool animated)
{
    leaving.setShown(false, animated);
    setShown(true, animated);
    if (!running() || !leaving.running())
        return;
    m_run.stop();
    m_waiting = connect(&leaving.m_run, &QVariantAnimation::finished, this, [this] {
        disconnect(m_waiting);
        m_run.start();
    });
}

void MacTransition::dismiss(bool animated)
{
    m_dismissed = true;
    if (!m_shown && !running()) {
        settle();
        return;
    }
    m_shown = false;
    moveTo(0, animated);
}

void MacTransition::moveTo(qreal presence, bool animated)
{
    disconnect(m_waiting);
    m_run.stop();
    const QWidget* parent = m_widget->parentWidget();
    const bool onScreen = parent ? parent->isVisible() : m_widget->isVisible();
    if (!animated || !onScreen) {
        m_presence = presence;
        settle();
        return;
    }
    if (presence > 0)
        m_widget->show();
    else
        m_widget->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_from = m_presence;
    m_to = presence;
    draw();
    m_run.start();
}

void MacTransition::step(const QVariant& value)
{
    const double progress = std::holds_alternative<MacSpringAnimation>(m_motion)
        ? std::get<MacSpringAnimation>(m_motion).progress(value.toDouble())
        : value.toDouble();
    m_presence = m_from + (m_to - m_from) * progress;
    draw();
}

void MacTransition::settle()
{
    m_presence = m_shown ? 1 : 0;
    // Settled, the widget draws straight to the screen again.
    if (m_effect)
        m_widget->setGraphicsEffect(nullptr);
    if (m_dismissed) {
        m_widget->hide();
        m_widget->deleteLater();
        return;
    }
    m_widget->setVisible(m_shown);
}

void MacTransition::draw()
{
    if (!m_effect) {
        m_effect = new TransitionEffect(m_away, m_widget);
        m_widget->setGraphicsEffect(m_effect);
    }
    m_effect->setPresence(m_presence);
}
