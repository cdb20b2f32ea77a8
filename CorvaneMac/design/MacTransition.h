#pragma once

#include "design/MacMotion.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>

#include <variant>

class QWidget;
class TransitionEffect;

// One of the shared motion presets: a timed curve or a spring.
using MacTransitionMotion = std::variant<MacTimedAnimation, MacSpringAnimation>;

// How a widget looks while it is away: it fades out and, optionally, shrinks towards a point of
// its own (a unit point: (0, 0.5) is its leading edge's middle) or sinks by some points.
struct MacTransitionLook {
    qreal scale = 1;
    QPointF anchor{0.5, 0.5};
    qreal drop = 0;
};

// Brings a widget in and takes it out with a fade along a motion preset; a change that is not
// animated, or made while the widget's parent is off screen, shows or hides it at once. Only the
// drawing moves: the widget keeps its place in the layout while it comes and goes, and a leaving
// widget takes no clicks. Lives as a child of the widget it moves.
class MacTransition final : public QObject {
    Q_OBJECT

public:
    MacTransition(QWidget* widget, MacTransitionMotion motion, MacTransitionLook away = {});
    ~MacTransition() override;

    // The transition of a widget, made with this motion and look the first time it is asked for.
    static MacTransition& of(QWidget* widget, MacTransitionMotion motion, MacTransitionLook away = {});

    void setShown(bool shown, bool animated);
    // Brings the widget in where `leaving` is going out: it takes its place at once but stays out
    // of sight until the other has gone, so that the two are never drawn over each other.
    void replace(MacTransition& leaving, bool animated);
    // Takes the widget out and deletes it once it is gone.
    void dismiss(bool animated);

    // Where the widget is going.
    bool shown() const { return m_shown; }
    // How far in the widget is now: 0 away, 1 in place (a spring may pass 1 briefly).
    qreal presence() const { return m_presence; }
    bool running() const { return m_run.state() == QAbstractAnimation::Running; }
    const MacTransitionLook& away() const { return m_away; }
    // The running animation, for moving it along a test's own clock.
    QVariantAnimation& animation() { return m_run; }

private:
    void moveTo(qreal presence, bool animated);
    void step(const QVariant& value);
    void settle();
    void draw();

    QWidget* m_widget;
    MacTransitionMotion m_motion;
    MacTransitionLook m_away;
    bool m_shown;
    bool m_dismissed = false;
    qreal m_presence;
    qreal m_from = 0;
    qreal m_to = 0;
    QVariantAnimation m_run;
    QMetaObject::Connection m_waiting;
    QPointer<TransitionEffect> m_effect;
};
