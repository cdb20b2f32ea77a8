/*
 * Feeds one MacPortraitFace with moments built from the clock, the inputs and the eye level. Clock
 * ticks and new inputs both run refreshFace, which hands the moment to the face or, with a glow
 * model, to the leaf that holds the face. The leaf keeps the last moment and puts the model's eye
 * level into it, so a glow change needs no new moment from the view. The clock gets its first
 * update when the view is first shown, and later ones from setInputs.
 */
#include "speaker/MacAnimatedPortraitView.h"

#include "design/AccessibleFactory.h"
#include "speaker/MacGlowVisualModel.h"
#include "speaker/MacPortraitArtwork.h"
#include "speaker/MacPortraitClock.h"
#include "speaker/MacPortraitFace.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int DefaultSide = 80;

}  // namespace

// The one part that watches the glow model: its eye level reaches the face without the view.
class MacAnimatedPortraitView::LiveEyesLeaf final : public QWidget {
public:
    LiveEyesLeaf(MacGlowVisualModel* visuals, MacPortraitFace* face, QWidget* parent)
        : QWidget(parent)
        , m_visuals(visuals)
        , m_face(face)
    {
        setObjectName(u"liveEyesLeaf"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Changing a widget's parent hides it, so the face has to be shown again here.
        face->setParent(this);
        face->setGeometry(rect());
        face->show();
        connect(visuals, &MacGlowVisualModel::changed, this, &LiveEyesLeaf::refresh);
    }

    MacGlowVisualModel* visuals() const { return m_visuals; }

    void setMoment(const MacPortraitFace::Moment& moment)
    {
        m_moment = moment;
        refresh();
    }

protected:
    void resizeEvent(QResizeEvent*) override { m_face->setGeometry(rect()); }

private:
    void refresh()
    {
        MacPortraitFace::Moment moment = m_moment;
        // Replaces the fallback level the view put in the moment. If the model is destroyed while
        // the leaf stands, the eyes go to 0.
        moment.playbackEyes = m_visuals ? m_visuals->eyes() : 0;
        m_face->setMoment(moment);
    }

    QPointer<MacGlowVisualModel> m_visuals;
    MacPortraitFace* m_face;
    MacPortraitFace::Moment m_moment;
};

// The clock takes m_now, not the parameter, which has already been moved from by the time the
// clock is made.
MacAnimatedPortraitView::MacAnimatedPortraitView(std::function<double()> now, MacPortraitArtwork* artwork,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_now(std::move(now))
    , m_clock(new MacPortraitClock(m_now, MacPortraitClock::framesPerSecond(artwork), this))
    , m_face(new MacPortraitFace(artwork, this))
{
    setObjectName(u"animatedPortrait"_s);
    registerAccessibleInterface<MacAnimatedPortraitView, HiddenAccessible>();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_clock, &MacPortraitClock::elapsedChanged, this, &MacAnimatedPortraitView::refreshFace);
    refreshFace();
}

MacAnimatedPortraitView::~MacAnimatedPortraitView()
{
    // Stops the ticks while the members refreshFace reads still exist; the clock itself, a child,
    // is deleted later by the base class.
    m_clock->stop();
}

void MacAnimatedPortraitView::setInputs(const Inputs& inputs)
{
    if (m_inputs == inputs)
        return;
    // Both comparisons need the old inputs, so they come before the assignment.
    const bool clockChanged = inputs.visible != m_inputs.visible || inputs.moving != m_inputs.moving;
    const bool glowChanged = inputs.glowVisuals != m_inputs.glowVisuals;
    m_inputs = inputs;
    if (glowChanged)
        placeFace();
    if (clockChanged && m_clockUpdated)
        updateClock();
    refreshFace();
}

void MacAnimatedPortraitView::placeFace()
{
    if (m_leaf) {
        // The face must leave the leaf first, since deleting the leaf deletes its children.
        m_face->setParent(this);
        delete m_leaf;
        m_leaf = nullptr;
    }
    if (m_inputs.glowVisuals)
        m_leaf = new LiveEyesLeaf(m_inputs.glowVisuals, m_face, this);
    QWidget* top = m_leaf ? static_cast<QWidget*>(m_leaf) : m_face;
    top->setGeometry(rect());
    top->show();
}

void MacAnimatedPortraitView::updateClock()
{
    m_clockUpdated = true;
    m_clock->update(m_inputs.visible, m_inputs.moving);
}

void MacAnimatedPortraitView::refreshFace()
{
    const MacPortraitFace::Moment moment{m_clock->elapsed(), m_inputs.moving, m_inputs.cue,
                                         m_inputs.fallbackPlaybackEyes, m_inputs.now.value_or(m_now())};
    if (m_leaf)
        m_leaf->setMoment(moment);
    else
        m_face->setMoment(moment);
}

QSize MacAnimatedPortraitView::sizeHint() const
{
    return {DefaultSide, DefaultSide};
}

void MacAnimatedPortraitView::showEvent(QShowEvent*)
{
    if (!m_clockUpdated)
        updateClock();
}

void MacAnimatedPortraitView::resizeEvent(QResizeEvent*)
{
    (m_leaf ? static_cast<QWidget*>(m_leaf) : m_face)->setGeometry(rect());
}
