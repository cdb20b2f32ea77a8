/*
 * Keeps a child label sized and styled to match a button that paints nothing itself. setPortrait
 * stores the new values, rebuilds the label when the portrait's kind changes, then passes on
 * recording state, size, portrait inputs and look. Press, release, resize, enabled and environment
 * changes all end in refreshLook. The constructor makes the label before it registers the
 * environment callback, which dereferences it.
 */
#include "strip/detail/FaceButton.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "home/MacFaceButtonStyle.h"
#include "home/MacTalkLabel.h"
#include "speaker/MacAnimatedPortraitView.h"
#include "speaker/MacPortraitArtwork.h"
#include "speaker/MacPortraitFace.h"

#include <cmath>

FaceButton::FaceButton(std::function<double()> uptime, Scaling scaling, QWidget* parent)
    : QAbstractButton(parent), m_uptime(std::move(uptime)), m_scaling(scaling)
{
    registerAccessibleInterface<FaceButton, ValuedButtonAccessible<FaceButton>>();
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::pressed, this, &FaceButton::refreshLook);
    connect(this, &QAbstractButton::released, this, &FaceButton::refreshLook);
    makeLabel(false);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        m_label->setPortraitSide(side());
        setFixedSize(sizeHint());
        refreshLook();
    });
}

qreal FaceButton::side() const
{
    return m_scaling == Scaling::uiScale ? m_environment.scaled(m_portrait.side) : m_portrait.side;
}

void FaceButton::makeLabel(bool live)
{
    // The portrait's kind is fixed for the label's life.
    delete m_label;
    // Set before the label is built, because the factory below reads m_live when it runs.
    m_live = live;
    m_label = new MacTalkLabel(side(), [this](QWidget* parent) -> QWidget* {
        if (m_live)
            return new MacAnimatedPortraitView(m_uptime, MacPortraitArtwork::shared(), parent);
        return new MacPortraitFace(MacPortraitArtwork::shared(), parent);
    }, this);
    // Qt keeps a child added to an already visible parent hidden until it is shown, so a
    // replacement label needs this.
    m_label->show();
}

QWidget* FaceButton::portrait() const
{
    return m_label->portrait();
}

void FaceButton::setPortrait(const Portrait& portrait)
{
    // Compared before m_portrait is overwritten; afterwards the two sides would always match.
    const bool resized = portrait.side != m_portrait.side;
    m_portrait = portrait;
    // Only gaining or losing the optional changes the kind. A flip between true and false inside
    // it keeps the label and reaches the portrait through setInputs.
    if (portrait.liveClockVisible.has_value() != m_live)
        makeLabel(portrait.liveClockVisible.has_value());
    m_label->setRecording(portrait.cue.micOpen);
    if (resized) {
        m_label->setPortraitSide(side());
        setFixedSize(sizeHint());
    }
    refreshPortrait();
    refreshLook();
}

void FaceButton::refreshPortrait()
{
    const Portrait& shown = m_portrait;
    // With neither portrait class present, both casts give null and nothing is passed on.
    if (auto* moving = qobject_cast<MacAnimatedPortraitView*>(portrait())) {
        moving->setInputs({shown.liveClockVisible.value_or(false), shown.moving, shown.cue, shown.glowVisuals, 0,
                           shown.fixedTime ? std::optional<double>(shown.now) : std::nullopt});
    } else if (auto* still = qobject_cast<MacPortraitFace*>(portrait())) {
        still->setMoment({shown.elapsed, shown.moving, shown.cue, shown.playbackEyes, shown.now});
    }
}

void FaceButton::refreshLook()
{
    const MacButtonState state{isEnabled(), isDown() || m_environment.forcedPressed(), false};
    MacFaceButtonStyle::apply(*m_label, rect(), MacFaceButtonStyle{}(state));
}

QSize FaceButton::sizeHint() const
{
    // Rounded up so that a fractional side is not cut: 44.5 gives a 45 by 45 button.
    const int edge = int(std::ceil(side()));
    return {edge, edge};
}

void FaceButton::paintEvent(QPaintEvent*)
{
    // The label draws the face.
}

void FaceButton::resizeEvent(QResizeEvent*)
{
    refreshLook();
}

void FaceButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        refreshLook();
    QAbstractButton::changeEvent(event);
}

bool FaceButton::hitButton(const QPoint& position) const
{
    return MacFaceButtonStyle::hits(QRectF(rect()), position);
}
