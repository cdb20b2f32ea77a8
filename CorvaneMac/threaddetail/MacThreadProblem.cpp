/*
 * Draws a wash behind a row of warning symbol, message and retry button, and keeps that row in
 * step with one stored problem. The constructor and setProblem both lead to showProblem, which
 * derives the sentence, the accessible name and the button's visibility from that value. A press
 * asks the model to read again, and its outcome reaches the banner only through a later
 * setProblem. Sizes and colours are worked out in refreshEnvironment; paintEvent uses the stored
 * results.
 */
#include "threaddetail/MacThreadProblem.h"

#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/MacSecondaryButtonStyle.h"
#include "shell/MacPageNotice.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "threads/MacThreadModel.h"

#include <QHBoxLayout>
#include <QPainter>

#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;
namespace Palette = MacThreadPalette;

namespace {

// Room around the wash: 12 points at the sides and 6 below.
constexpr qreal OuterSide = 12;
constexpr qreal OuterBelow = 6;

}  // namespace

MacThreadProblem::MacThreadProblem(ThreadProblem problem, MacThreadModel* model, QWidget* parent)
    : QWidget(parent)
    , m_problem(std::move(problem))
    , m_model(model)
    , m_row(new QHBoxLayout(this))
    , m_text(new TextView({12, QFont::Normal}, paletteInk(Palette::danger), this))
    , m_retry(new MacButton(localized("Try again"), MacSecondaryButtonStyle{}, this))
{
    setObjectName(u"thread-problem"_s);
    m_text->setObjectName(u"thread-problem-text"_s);
    m_text->setLines(0);
    m_retry->setObjectName(u"thread-problem-retry"_s);
    m_row->addWidget(new SymbolView(u"exclamationmark.triangle.fill"_s, 11.5, paletteInk(Palette::danger), this), 0,
                     Qt::AlignVCenter);
    m_row->addWidget(m_text, 1, Qt::AlignVCenter);
    m_row->addWidget(m_retry, 0, Qt::AlignVCenter);
    connect(m_retry, &QAbstractButton::clicked, this, &MacThreadProblem::retry);
    MacInteractiveRegions::setInteractive(this);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
    showProblem();
}

void MacThreadProblem::setProblem(const ThreadProblem& problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    showProblem();
}

void MacThreadProblem::showProblem()
{
    m_text->setText(problemMessage(m_problem));
    // Read back from the label, so that the spoken name follows the sentence on screen.
    setAccessibleName(m_text->text());
    m_retry->setVisible(offersRetry(m_problem));
}

void MacThreadProblem::retry()
{
    // The QPointer turns null when the model is destroyed; a press then does nothing.
    if (!m_model)
        return;
    // The read never throws; it sets or clears the model's problem itself.
    QCoro::connect(m_model->retry(), this, [] {});
}

void MacThreadProblem::refreshEnvironment()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    const qreal side = environment.scaled(OuterSide);
    const qreal below = environment.scaled(OuterBelow);
    const int padSide = qRound(environment.scaled(12));
    const int padTop = qRound(environment.scaled(7));
    // The margins are the room outside the wash plus the padding inside it. At a scale of 1 that
    // is 12 + 12 = 24 at each side, 7 above and 6 + 7 = 13 below.
    m_row->setContentsMargins(qRound(side) + padSide, padTop, qRound(side) + padSide, qRound(below) + padTop);
    m_row->setSpacing(qRound(environment.scaled(8)));
    const qreal opacity = MacPageNotice::washOpacity(environment.glass);
    m_wash.resolve({RowShape::rounded(9), paletteInk(Palette::dangerWash, opacity)}, environment);
    // Built from the same side and below values as the margins, so the wash stays aligned with the
    // row. There is no room above: the wash starts at the widget's top edge.
    m_outer = QMarginsF(side, 0, side, below);
}

void MacThreadProblem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_wash.paint(painter, QRectF(rect()).marginsRemoved(m_outer), false);
}
