/*
 * Binds a text field and two buttons to the model's rename draft and turns a submit into one
 * rename action. Typing goes from the field to the model, and the model's change signals come back
 * to refresh, which sets the field and the Rename button. A submit takes the title from the
 * model's draft, not from the field, and starts a coroutine that runs the action and, after a
 * success, reads the thread history again. The models are held by QPointer and may disappear while
 * the bar or its coroutine lives, so the handlers test them first.
 */
#include "threaddetail/MacThreadRenameBar.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacFieldFrame.h"
#include "design/MacPaletteAliases.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacSecondaryButtonStyle.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "shell/MacInteractiveRegions.h"
#include "threaddetail/ThreadActionRun.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace Palette = MacThreadPalette;

namespace {

constexpr qreal BarRadius = 9;
constexpr qreal FieldRadius = 6;
// These four spacings are applied once in the constructor; refreshEnvironment renews the font and
// colours but leaves them alone.
constexpr int BarPadding = 8;
constexpr int BarSpacing = 6;
constexpr int FieldHorizontalPadding = 8;
constexpr int FieldVerticalPadding = 5;
constexpr qreal FieldPoints = 12;

}  // namespace

MacThreadRenameBar::MacThreadRenameBar(MacThreadModel* model, MacThreadsModel* threads, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_threads(threads)
    , m_row(new QHBoxLayout(this))
    , m_field(new QLineEdit)
    , m_cancel(new MacButton(localized("Cancel"), MacSecondaryButtonStyle{}, this))
    , m_rename(new MacButton(localized("Rename"), MacPrimaryButtonStyle{}, this))
{
    setObjectName(u"thread-rename"_s);
    m_field->setObjectName(u"thread-rename-field"_s);
    m_field->setFrame(false);
    m_field->setPlaceholderText(localized("New thread title"));
    m_field->setAccessibleName(localized("New thread title"));
    // The system's own focus ring is off; the frame is told below to watch the field's focus
    // instead.
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    m_rename->setObjectName(u"thread-rename-submit"_s);
    auto* frame = new MacFieldFrame(FieldRadius, Palette::canvas, this);
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(FieldHorizontalPadding, FieldVerticalPadding, FieldHorizontalPadding,
                               FieldVerticalPadding);
    // The field was made without a parent. Adding it to the frame's layout gives it one, and with
    // that an owner that deletes it.
    inside->addWidget(m_field);
    frame->watchFocus(m_field);
    m_row->setContentsMargins(BarPadding, BarPadding, BarPadding, BarPadding);
    m_row->setSpacing(BarSpacing);
    m_row->addWidget(frame, 1, Qt::AlignVCenter);
    m_row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    m_row->addWidget(m_rename, 0, Qt::AlignVCenter);
    MacInteractiveRegions::setInteractive(this);

    connect(m_cancel, &QAbstractButton::clicked, this, &MacThreadRenameBar::cancel);
    connect(m_rename, &QAbstractButton::clicked, this, &MacThreadRenameBar::rename);
    connect(m_field, &QLineEdit::returnPressed, this, &MacThreadRenameBar::rename);
    // Unlike textChanged, textEdited is not sent for setText, so text that refresh puts in the
    // field is not written back to the model.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_model)
            m_model->setRenameDraft(text);
    });
    // The draft and the busy flag are what refresh depends on, so a change of either leads there.
    if (m_model) {
        connect(m_model, &MacThreadModel::renameDraftChanged, this, &MacThreadRenameBar::refresh);
        connect(m_model, &MacThreadModel::actionBusyChanged, this, &MacThreadRenameBar::refresh);
    }
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
    // Shows a draft that the model already holds when the bar is made.
    refresh();
}

QString MacThreadRenameBar::title(const QString& draft)
{
    return trimmedWhiteSpaceAndNewlines(draft);
}

void MacThreadRenameBar::refresh()
{
    if (!m_model)
        return;
    // Setting even equal text would move the cursor to the end and drop the selection. Without
    // this test, typing in the middle of a title would throw the cursor to its end after a
    // keystroke.
    if (m_field->text() != m_model->renameDraft())
        m_field->setText(m_model->renameDraft());
    // A draft of spaces alone trims to an empty title and leaves Rename disabled.
    m_rename->setEnabled(!m_model->actionBusy() && !title(m_model->renameDraft()).isEmpty());
}

void MacThreadRenameBar::rename()
{
    if (!m_model)
        return;
    // A copy taken at the moment of the submit: later edits of the draft do not change the title
    // being sent.
    const QString chosen = title(m_model->renameDraft());
    // The field's Return is never disabled: this alone stops a blank or second submit.
    if (m_model->actionBusy() || chosen.isEmpty())
        return;
    // Started now, so that the action is busy before a second submit can come.
    AsyncTask::startNow("rename thread", [model = m_model, threads = m_threads, chosen](CancelToken) {
        return runRename(model, threads, chosen);
    });
}

// Static, with its parameters by value: they live in the coroutine's frame, so the task can go on
// after the bar and the lambda that started it are gone.
QCoro::Task<> MacThreadRenameBar::runRename(QPointer<MacThreadModel> model, QPointer<MacThreadsModel> threads,
                                           QString title)
{
    // Named: a lambda that owns captures must not stand in the awaiting expression.
    ThreadOperation renaming = [title](MacThreadModel& thread) {
        return thread.performAction(u"rename"_s, title, std::nullopt);
    };
    const bool renamed = co_await runThreadAction(model, std::move(renaming));
    // The threads model is tested after the wait, since it may have been destroyed meanwhile or
    // have been none from the start. A failed rename skips the read as well.
    if (renamed && threads)
        co_await threads->history().refresh();
}

void MacThreadRenameBar::cancel()
{
    if (!m_model)
        return;
    m_model->setShowingRename(false);
    // The field is not cleared directly: it empties when the model announces the new draft and
    // refresh copies it.
    m_model->setRenameDraft(QString());
}

void MacThreadRenameBar::refreshEnvironment()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    m_field->setFont(environment.font(FieldPoints, QFont::Normal));
    m_surface.resolve({RowShape::rounded(BarRadius), surfaceInk(Palette::surface, 1, Palette::raisedCanvas, 0.92),
                       paletteInk(Palette::separator)},
                      environment);
    // Starts from the field's current palette and replaces two roles, so that the others keep
    // their colours.
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, environment.colour(Palette::ink));
    palette.setColor(QPalette::PlaceholderText, environment.colour(Palette::tertiaryInk));
    m_field->setPalette(palette);
    // The bar's background is drawn in paintEvent, so the newly resolved surface needs a repaint
    // to appear.
    update();
}

void MacThreadRenameBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_surface.paint(painter, rect(), false);
}
