/*
 * Builds the page of one open thread and keeps it in step with the model: a column from history
 * down to composer, with a drop highlight and a lightbox floating above. The model's changed
 * signal leads to refresh, which reads the state afresh and shows, hides, builds or deletes pieces
 * to match. User actions go the other way, into model calls whose effect shows at the next
 * refresh. Apart from that, panel signals and the show event start or cancel one polling task that
 * loads the thread. Drops become tasks of their own. Tasks hold guarded pointers, since view and
 * model can go while they wait.
 */
#include "threaddetail/MacThreadDetailView.h"

#include "content/DroppedImageOffer.h"
#include "content/PastedImageOffer.h"
#include "attentionviews/MacThreadPromptsView.h"
#include "contentviews/MacThreadLightboxOverlay.h"
#include "design/MacAccentPair.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/MacSymbol.h"
#include "platform/Clock.h"
#include "platform/Sleeper.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNoticeSlot.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "talkviews/MacVoiceLiveCaptureCard.h"
#include "threaddetail/MacThreadComposer.h"
#include "threaddetail/MacThreadHistoryList.h"
#include "threaddetail/MacThreadProblem.h"
#include "threaddetail/MacThreadRenameBar.h"
#include "threaddetail/MacThreadVoiceCard.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace Palette = MacThreadPalette;

namespace {

constexpr int SidePadding = 12;
constexpr int NoticeBottom = 6;
constexpr int CardBottom = 8;
constexpr int OverlayInset = 8;
// The pause between two tests of whether a read is due, not the time between reads; the model
// decides that.
constexpr auto PollTick = Sleeper::Seconds(1);

// The dashed frame and hint over a thread while images are dragged over it. Takes no clicks.
class DropHighlight final : public QWidget {
public:
    explicit DropHighlight(QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"thread-drop-highlight"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_hint = localized("Drop images to attach");
        setAccessibleName(m_hint);
        MacEnvironment::observe(this, [this] {
            m_environment = MacControlEnvironment::of(this);
            update();
        });
    }

    // The colour of the frame: the theme's accent while its accent colours are on, else ink.
    QColor frameColour() const
    {
        return MacAccentPair::of(m_environment).fill;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = frameColour();
        // The pen is 2 wide and centred on its path, so an inset of 1 keeps the whole stroke
        // inside the widget.
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor wash = colour;
        wash.setAlphaF(0.08f);
        painter.setBrush(wash);
        QPen dashes(colour, 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dashes.setDashPattern({3, 2});  // 6 on, 4 off at the pen's width of 2
        dashes.setMiterLimit(10);
        painter.setPen(dashes);
        painter.drawRoundedRect(frame, 12, 12);

        const QFont font = m_environment.font(13, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const qreal symbolSide = m_environment.scaled(24) * 1.2;
        const QSizeF text(metrics.horizontalAdvance(m_hint), metrics.height());
        // The box leaves 16 at each side and 12 above and below, with 6 between symbol and text.
        // With a symbol side of 28.8 and a text 130 by 16, it is 162 wide and 28.8 + 6 + 16 + 24 =
        // 74.8 high. The rectangles below repeat the 12 and the 6, so change them together.
        const QSizeF box(std::max(symbolSide, text.width()) + 32, symbolSide + 6 + text.height() + 24);
        const QRectF hint(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
        QColor raised = m_environment.colour(Palette::raisedCanvas);
        // Multiplies the palette's own alpha instead of replacing it, so a colour that is already
        // translucent stays so.
        raised.setAlphaF(raised.alphaF() * 0.95f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(raised);
        painter.drawRoundedRect(hint, 10, 10);
        const QColor ink = m_environment.colour(Palette::ink);
        const QRectF symbol(hint.center().x() - symbolSide / 2, hint.top() + 12, symbolSide, symbolSide);
        macSymbol(u"photo.badge.plus"_s).paint(&painter, symbol.toRect());
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(hint.left(), symbol.bottom() + 6, hint.width(), text.height()), Qt::AlignCenter,
                         m_hint);
    }

private:
    QString m_hint;
    MacControlEnvironment m_environment;
};

// The composer's place at the foot of the page: the surface colour behind it on solid surfaces,
// nothing on glass.
class ComposerFooter final : public QWidget {
public:
    // The layout takes the composer over as a child of the footer, so it is deleted with the
    // footer.
    explicit ComposerFooter(QWidget* composer)
    {
        setObjectName(u"thread-footer"_s);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(composer);
        MacInteractiveRegions::setInteractive(this);
        MacEnvironment::observe(this, [this] {
            m_environment = MacControlEnvironment::of(this);
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_environment.glass.isGlass())
            QPainter(this).fillRect(rect(), m_environment.colour(Palette::surface));
    }

private:
    MacControlEnvironment m_environment;
};

// The parameters are taken by value because the coroutine's frame must keep them while it is
// suspended; references could dangle by then. The model takes a list, so the one URL is wrapped in
// one.
QCoro::Task<> attachDropped(QPointer<MacThreadModel> model, QUrl url)
{
    QList<QUrl> urls;
    urls.append(std::move(url));
    if (model)
        co_await model->attachImageFiles(std::move(urls));
}

// A dropped image without a file, decoded off the main thread unless it came decoded; one that
// cannot be read is dropped without a word.
QCoro::Task<> stageDropped(QPointer<MacThreadModel> model, QByteArray bytes, QImage image, QString name)
{
    // An image that came decoded skips this step. Otherwise the bytes go through the loader for
    // pasted images, and the first image it returns is used; an empty result leaves the image
    // null, which the test below catches.
    if (image.isNull()) {
        PastedImageOffer bare;
        bare.imageBytes = std::move(bytes);
        const QList<AttachedImage> read = co_await loadOfferedImages(std::move(bare), name);
        if (!read.isEmpty())
            image = read.first().image;
    }
    // The model is tested after the wait, because the thread can be closed while the image is
    // being decoded.
    if (model && !image.isNull())
        model->stagePhotos(QList<QImage>(1, image), QStringList(name));
}

// Wraps a child in a padded widget that has no parent until the caller adds it to a layout. The
// child's parentWidget() is then this wrapper, which refresh relies on to hide a notice together
// with its padding.
QWidget* holder(QWidget* child, int bottom)
{
    auto* place = new QWidget;
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(SidePadding, 0, SidePadding, bottom);
    layout->addWidget(child);
    return place;
}

}  // namespace

MacThreadDetailView::MacThreadDetailView(MacThreadModel* model, QList<SessionCard> among, MacThreadsModel* threads,
                                         MacAttentionModel* attention, const Clock& clock, Sleeper& sleeper,
                                         QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_among(std::move(among))
    , m_threads(threads)
    , m_attention(attention)
    , m_clock(clock)
    , m_sleeper(sleeper)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(u"thread-page"_s);
    setAcceptDrops(true);
    if (!threads)
        m_ownCache.emplace();
    // The history list is handed this cache by reference, so the view's own one has to be created
    // first when there is no threads model.
    MacThreadAttachmentCache& cache = threads ? threads->attachmentCache() : *m_ownCache;
    m_history = new MacThreadHistoryList(model, threads, cache);
    m_problemPlace = new QWidget;
    auto* problemLayout = new QVBoxLayout(m_problemPlace);
    problemLayout->setContentsMargins(0, 0, 0, 0);
    m_actionNotice = new MacPageNoticeSlot([this] {
        if (m_model)
            m_model->setActionNotice(std::nullopt);
    });
    m_photoNotice = new MacPageNoticeSlot([this] {
        if (m_model)
            m_model->clearPhotoError();
    });
    m_dictationNotice = new MacPageNoticeSlot([this] {
        if (m_model)
            m_model->clearDictationNotice();
    });
    m_renameBar = new MacThreadRenameBar(model, threads);
    m_liveCapture = new MacVoiceLiveCaptureCard(true);
    m_voicePlace = new QWidget;
    auto* voiceLayout = new QVBoxLayout(m_voicePlace);
    voiceLayout->setContentsMargins(SidePadding, 0, SidePadding, CardBottom);
    m_prompts = new MacThreadPromptsView(model, attention, PromptsMaxHeight, clock);

    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The history alone has a stretch factor, so it gives up height when a notice or card appears
    // and takes it back when that goes.
    m_column->addWidget(m_history, 1);
    m_column->addWidget(m_problemPlace);
    m_column->addWidget(holder(m_actionNotice, NoticeBottom));
    m_column->addWidget(holder(m_photoNotice, NoticeBottom));
    // The wrapper is kept, not just the bar, so that refresh can hide the bottom padding along
    // with the bar.
    m_column->addWidget(m_renamePlace = holder(m_renameBar, NoticeBottom));
    m_column->addWidget(m_prompts);
    m_column->addWidget(m_liveCapturePlace = holder(m_liveCapture, CardBottom));
    m_column->addWidget(m_voicePlace);
    m_column->addWidget(holder(m_dictationNotice, CardBottom));
    m_column->addWidget(buildFooter());

    // Not part of the column: its geometry comes from placeOverlays, and it lies over the other
    // children.
    m_dropHighlight = new DropHighlight(this);
    m_dropHighlight->hide();

    if (m_model)
        connect(m_model, &MacThreadModel::changed, this, &MacThreadDetailView::refresh);
    MacEnvironment::observe(this, [this] { followPanel(); });
    refresh();
}

MacThreadDetailView::~MacThreadDetailView()
{
    // Comes before the early return, so the polling is cancelled even when the model has gone
    // first.
    m_polling.cancel();
    if (!m_model)
        return;
    // Leaving the thread ends its dictation; a draft counting down to a send waits, paused.
    if (m_model->recorder())
        m_model->cancelVoice();
    m_model->pauseVoiceCountdown();
}

QWidget* MacThreadDetailView::buildFooter()
{
    m_composer = new MacThreadComposer(m_model);
    return new ComposerFooter(m_composer);
}

// A card named "Build" with the subtitle "laptop" gives "Build · laptop"; with no subtitle it
// gives just "Build".
QString MacThreadDetailView::voiceDestination(const SessionCard& card, const QList<SessionCard>& among)
{
    const QString name = card.displayName();
    const std::optional<QString> subtitle = card.disambiguatingSubtitle(among);
    return subtitle ? name + u" \u00B7 "_s + *subtitle : name;
}

// Runs once at construction and then on each change of the model. It does not track what changed,
// so each step here must bear being repeated with the same state.
void MacThreadDetailView::refresh()
{
    if (!m_model)
        return;
    refreshProblem();
    m_actionNotice->setText(m_model->actionNotice());
    m_photoNotice->setText(m_model->photoError());
    m_dictationNotice->setText(m_model->dictationNotice());
    // A notice's holder takes room only while its notice shows.
    for (MacPageNoticeSlot* slot : {m_actionNotice, m_photoNotice, m_dictationNotice})
        slot->parentWidget()->setVisible(slot->text().has_value());
    m_renamePlace->setVisible(m_model->showingRename());
    m_liveCapturePlace->setVisible(m_model->recorder() != nullptr);
    m_liveCapture->setLevel(m_model->liveLevel());
    m_liveCapture->setPartial(m_model->livePartial());
    m_liveCapture->setContinuing(m_model->isContinuingDictation());
    refreshVoice();
    refreshLightbox();
    // Applies the same flag again because canReply may have changed during a drag, and the
    // highlight depends on both.
    setDropTargeted(m_dropTargeted);
}

// Keeps at most one banner: built when a problem appears, updated in place while one lasts,
// deleted when it is over. The place is hidden too, so it takes no room in the column.
void MacThreadDetailView::refreshProblem()
{
    const std::optional<ThreadProblem>& problem = m_model->problem();
    if (!problem) {
        delete m_problem;
        m_problem = nullptr;
        m_problemPlace->hide();
        return;
    }
    if (m_problem) {
        m_problem->setProblem(*problem);
    } else {
        m_problem = new MacThreadProblem(*problem, m_model);
        m_problemPlace->layout()->addWidget(m_problem);
    }
    m_problemPlace->show();
}

void MacThreadDetailView::refreshVoice()
{
    const std::optional<VoiceDraft>& voice = m_model->voice();
    if (!voice) {
        delete m_voiceCard;
        m_voiceCard = nullptr;
        m_voicePlace->hide();
        return;
    }
    // Worked out at each refresh, so a changed card name reaches a draft card that is already
    // open.
    const QString destination = voiceDestination(m_model->card(), m_among);
    if (m_voiceCard) {
        m_voiceCard->setVoice(*voice);
        m_voiceCard->setDestination(destination);
    } else {
        // Captures the address of the clock itself, not of the view, so the callback depends on
        // the clock's lifetime alone.
        m_voiceCard = new MacThreadVoiceCard(*voice, destination, [clock = &m_clock] { return clock->wallTime(); });
        m_voicePlace->layout()->addWidget(m_voiceCard);
        // Ties one of the card's signals to an action on the model. The model is looked up when
        // the signal fires, not when it is bound, so a model that has gone by then makes the tap
        // do nothing. The bindings are made once per card, since later refreshes reuse the card.
        const auto bind = [this](void (MacThreadVoiceCard::*signal)(), std::function<void(MacThreadModel&)> act) {
            connect(m_voiceCard, signal, this, [this, act] {
                if (m_model)
                    act(*m_model);
            });
        };
        // Needs a lambda because sendVoice takes an argument; the other actions are passed as
        // plain member pointers.
        bind(&MacThreadVoiceCard::sendRequested, [](MacThreadModel& model) { model.sendVoice(false); });
        bind(&MacThreadVoiceCard::cancelRequested, &MacThreadModel::discardVoice);
        bind(&MacThreadVoiceCard::editRequested, &MacThreadModel::editVoiceDraft);
        bind(&MacThreadVoiceCard::continueRequested, &MacThreadModel::continueVoiceDraft);
        bind(&MacThreadVoiceCard::pauseRequested, &MacThreadModel::pauseVoiceCountdown);
    }
    m_voicePlace->show();
}

void MacThreadDetailView::refreshLightbox()
{
    const std::optional<MacThreadLightboxItem>& item = m_model->lightbox();
    // Compares by id: going from item A to item B deletes the overlay and builds another below,
    // while a refresh that still finds A leaves it, and its zoom, alone.
    if (m_lightbox && (!item || item->id != m_lightbox->item().id)) {
        delete m_lightbox;
        m_lightbox = nullptr;
    }
    // An overlay that is still here after the step above already shows this item.
    if (!item || m_lightbox)
        return;
    // A fresh overlay for every opening: zoom 1, nothing copied.
    m_lightbox = new MacThreadLightboxOverlay(*item, this);
    m_lightbox->setObjectName(u"thread-lightbox"_s);
    // Closing just clears the model's item; the overlay itself is deleted when a refresh finds
    // none.
    connect(m_lightbox, &MacThreadLightboxOverlay::closeRequested, this, [this] {
        if (m_model)
            m_model->setLightbox(std::nullopt);
    });
    // The overlay is in no layout, and no resize need follow its creation, so it gets its geometry
    // here before it is shown.
    placeOverlays();
    m_lightbox->show();
    m_lightbox->raise();
}

void MacThreadDetailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void MacThreadDetailView::placeOverlays()
{
    // On a 400 by 600 page the highlight is 384 by 584, placed at 8, 8.
    m_dropHighlight->setGeometry(rect().adjusted(OverlayInset, OverlayInset, -OverlayInset, -OverlayInset));
    if (m_lightbox)
        m_lightbox->setGeometry(rect());
}

// Polling.

void MacThreadDetailView::followPanel()
{
    MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this);
    // Runs whenever the environment changes, mostly with the same panel; going on would connect
    // its signals a second time.
    if (panel == m_panel)
        return;
    // Drops all connections from the old panel to this view, so that it can no longer start or
    // stop the polling.
    if (m_panel)
        disconnect(m_panel, nullptr, this, nullptr);
    m_panel = panel;
    if (m_panel) {
        connect(m_panel, &MacPanelState::visibleChanged, this, &MacThreadDetailView::refreshPolling);
        connect(m_panel, &MacPanelState::occludedChanged, this, &MacThreadDetailView::refreshPolling);
        connect(m_panel, &MacPanelState::entriesChanged, this, &MacThreadDetailView::refreshPolling);
    }
    refreshPolling();
}

void MacThreadDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Set here and never cleared: polling waits for the first show, and after that the panel's
    // state decides, not the view's own visibility.
    m_shown = true;
    refreshPolling();
}

bool MacThreadDetailView::panelActive() const
{
    // The last entry is the page on top. The test for empty comes first because constLast needs a
    // list with at least one entry.
    return m_panel && m_panel->visible() && !m_panel->occluded() && !m_panel->entries().isEmpty()
        && m_panel->entries().constLast().page == MacPanelPage::thread;
}

bool MacThreadDetailView::readIsDue() const
{
    // A read that is still running counts as not due, so the poll does not start a second one on
    // top of it.
    if (!m_model || !panelActive() || !m_model->card().readable || m_model->reading())
        return false;
    const std::optional<ThreadProblem>& problem = m_model->problem();
    return !(problem && problem->kind == ThreadProblem::Kind::gone) && m_model->readIsDue();
}

bool MacThreadDetailView::isPolling() const
{
    return !m_polling.isFinished();
}

void MacThreadDetailView::refreshPolling()
{
    if (!m_shown)
        return;
    const bool active = panelActive();
    // The panel's signals also fire when the answer stays the same, for instance when entries
    // change below the thread page; returning here keeps the running task and its rhythm. An empty
    // m_pollingFor equals neither true nor false, so the first call gets through.
    if (m_pollingFor == active)
        return;
    // A new activity starts the task anew: activating reads at once.
    m_pollingFor = active;
    m_polling.cancel();
    m_polling = AsyncTask();
    if (!active || !m_model)
        return;
    // Captures guarded pointers and the sleeper, not the bare view, because the task can still be
    // suspended when the view is destroyed. The captures are passed to poll by value and live on
    // in its frame.
    m_polling = AsyncTask::start("thread polling", [view = QPointer(this), model = m_model,
                                                    sleeper = &m_sleeper](CancelToken token) {
        return poll(view, model, sleeper, std::move(token));
    });
}

QCoro::Task<> MacThreadDetailView::poll(QPointer<MacThreadDetailView> view, QPointer<MacThreadModel> model,
                                        Sleeper* sleeper, CancelToken token)
{
    // This first load does not ask readIsDue, so the refresh interval does not hold it back.
    co_await model->load(token);
    while (!token.isCancelled() && view && model) {
        // With an interval of 4 s, the tests at about 1, 2 and 3 s after a read fail and the next
        // one that finds the interval over loads, so a read can come up to about a tick late.
        if (view->readIsDue()) {
            co_await model->load(token);
            // View, model and token can all have changed during the load, so they are tested again
            // before going on.
            if (token.isCancelled() || !view || !model)
                co_return;
        }
        try {
            co_await sleeper->sleep(PollTick, token);
        } catch (const CancellationError&) {
            // The loop's own test ends it.
        }
    }
}

// Drops.

void MacThreadDetailView::setDropTargeted(bool targeted)
{
    // Remembers the drag even when the thread takes no reply, so that refresh can show the
    // highlight if that changes while the drag lasts.
    m_dropTargeted = targeted;
    const bool shown = targeted && m_model && m_model->canReply();
    if (shown == m_dropHighlight->isVisible())
        return;
    m_dropHighlight->setVisible(shown);
    if (shown)
        m_dropHighlight->raise();
    // Raising the highlight would put it over an open lightbox, so the lightbox is raised again
    // after it.
    if (m_lightbox)
        m_lightbox->raise();
}

void MacThreadDetailView::dragEnterEvent(QDragEnterEvent* event)
{
    // Judges the data alone, not whether the thread takes replies; takeDrop tests that when the
    // drop comes.
    if (!DroppedImageOffer::mayOffer(event->mimeData()))
        return;
    event->acceptProposedAction();
    setDropTargeted(true);
}

void MacThreadDetailView::dragMoveEvent(QDragMoveEvent* event)
{
    if (DroppedImageOffer::mayOffer(event->mimeData()))
        event->acceptProposedAction();
}

void MacThreadDetailView::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropTargeted(false);
}

void MacThreadDetailView::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the highlight has to be cleared here.
    setDropTargeted(false);
    if (takeDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool MacThreadDetailView::takeDrop(const QMimeData* data)
{
    // Has to be asked here, since the drag handlers accept without it and the answer may change
    // during a drag.
    if (!m_model || !m_model->canReply())
        return false;
    DroppedImageOffer offer = DroppedImageOffer::from(data);
    if (offer.isEmpty())
        return false;
    // One task per file, each staging once read; nothing is read on the main thread.
    for (const QUrl& url : std::as_const(offer.fileUrls)) {
        // Three files start three tasks, so a slow one does not hold up the others, and nothing
        // here makes them finish in the order they were dropped.
        AsyncTask::start("dropped file", [model = m_model, url](CancelToken) { return attachDropped(model, url); });
    }
    // Files win over a bare image: a drag can carry both for the same picture, which would
    // otherwise be attached twice.
    if (offer.fileUrls.isEmpty()) {
        AsyncTask::start("dropped image", [model = m_model, offer = std::move(offer)](CancelToken) {
            return stageDropped(model, offer.imageBytes, offer.image, DroppedImageOffer::imageName());
        });
    }
    // Means that tasks were started, not that an image was attached; a file or image can still
    // fail to be read later.
    return true;
}
