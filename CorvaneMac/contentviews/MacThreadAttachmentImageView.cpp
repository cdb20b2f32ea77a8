/*
 * Loads one image block of a thread message and shows it as a clickable picture, with a one-line
 * title row standing in until there is one. Showing the view, or giving it a new cache key while
 * it is visible, starts a numbered coroutine that tries the shared cache, then the block's inline
 * bytes, then the hub. Results come back through small setters that call refresh(), which derives
 * the look from the stored state. Hiding, destruction and a new key cancel the token, while the
 * serial tells a late load whether a newer one has replaced it.
 */
#include "contentviews/MacThreadAttachmentImageView.h"

#include "content/AttachmentImage.h"
#include "contentviews/detail/AttachmentImageButton.h"
#include "contentviews/detail/AttachmentTitleRow.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/PlainText.h"
#include "hub/Base64Text.h"
#include "hub/CleanedText.h"
#include "hub/HubAttachmentCalls.h"
#include "platform/StringTable.h"

#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A missing text and an empty one both count as absent, so load() neither decodes nor requests
// anything with an empty string.
bool isPresent(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

}  // namespace

MacThreadAttachmentCache::Key MacThreadAttachmentImageInputs::cacheKey() const
{
    return MacThreadAttachmentCache::Key::of(pairingGeneration, origin, thread, block);
}

MacThreadAttachmentImageView::MacThreadAttachmentImageView(MacThreadAttachmentCache& cache,
                                                           MacThreadAttachmentImageInputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_cache(cache)
    , m_inputs(std::move(inputs))
    , m_title(title(m_inputs.block))
    , m_button(new AttachmentImageButton(this))
    , m_row(new AttachmentTitleRow(this))
{
    m_button->setObjectName(u"thread-attachment-image"_s);
    m_button->setAccessibleDescription(localized("Click to inspect image"));
    m_button->hide();
    // The members are read at the click, so the signal carries the image and title of that moment,
    // not those of construction.
    connect(m_button, &QAbstractButton::clicked, this, [this] { Q_EMIT inspectRequested(m_image, m_title); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_button, 0, Qt::AlignLeft);
    column->addWidget(m_row, 0, Qt::AlignLeft);
    MacEnvironment::observe(this, [this] { refresh(); });
}

MacThreadAttachmentImageView::~MacThreadAttachmentImageView()
{
    m_load.cancel();
}

QString MacThreadAttachmentImageView::title(const ThreadContentBlock& block)
{
    // The block's texts come from the hub: never shown uncleaned.
    if (block.name)
        return cleanedAndCut(*block.name);
    if (block.alt)
        return cleanedAndCut(*block.alt);
    return localized("Image");
}

void MacThreadAttachmentImageView::setInputs(MacThreadAttachmentImageInputs inputs)
{
    // The keys are compared before the move below takes the argument's contents. The client and
    // the bubble's side are not part of the key: changing them restarts nothing, and a running
    // load goes on with the inputs it copied.
    const bool newKey = inputs.cacheKey() != m_inputs.cacheKey();
    m_inputs = std::move(inputs);
    m_title = title(m_inputs.block);
    if (newKey) {
        stopLoad();
        resetState();
        if (isVisible())
            startLoad();
    }
    refresh();
}

bool MacThreadAttachmentImageView::isHovering() const
{
    return shown() == Shown::image && m_button->isHovering();
}

MacThreadAttachmentImageView::Shown MacThreadAttachmentImageView::shown() const
{
    // The order settles overlapping flags: an image wins over a load still marked as running, and
    // a retry after a failure shows as loading although m_failed is still set.
    if (!m_image.isNull())
        return Shown::image;
    if (m_loading)
        return Shown::loading;
    return m_failed ? Shown::failed : Shown::idle;
}

void MacThreadAttachmentImageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a window is minimised or restored;
    // they neither start nor cancel a load. A view shown again by the program asks again, and a
    // cached image answers first.
    if (!event->spontaneous())
        startLoad();
}

void MacThreadAttachmentImageView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        stopLoad();
}

void MacThreadAttachmentImageView::startLoad()
{
    stopLoad();
    // The new number outdates every earlier load. stopLoad() leaves the number alone, so a load
    // that was cancelled but not replaced may still clear the loading state. The task gets a copy
    // of the inputs and a weak pointer, because it can outlast both this call and the view.
    const quint64 serial = ++m_loadSerial;
    m_load = AsyncTask::start("attachment image",
                              [self = QPointer(this), serial, inputs = m_inputs](CancelToken token) {
                                  return load(self, serial, inputs, std::move(token));
                              });
}

void MacThreadAttachmentImageView::stopLoad()
{
    m_load.cancel();
}

bool MacThreadAttachmentImageView::isCurrent(const QPointer<MacThreadAttachmentImageView>& self, quint64 serial)
{
    // The pointer is tested first because the view may have been destroyed while the load was
    // suspended; callers must ask again after each co_await before they touch self.
    return self && self->m_loadSerial == serial;
}

QCoro::Task<> MacThreadAttachmentImageView::load(QPointer<MacThreadAttachmentImageView> self, quint64 serial,
                                                 MacThreadAttachmentImageInputs inputs, CancelToken token)
{
    if (!isCurrent(self, serial) || token.isCancelled())
        co_return;
    const MacThreadAttachmentCache::Key key = inputs.cacheKey();
    // This refers to the coroutine's own copy of the inputs, so it stays valid across suspensions
    // even if setInputs() replaces the view's.
    const ThreadContentBlock& block = inputs.block;
    if (const QImage cached = self->m_cache.image(key); !cached.isNull()) {
        self->setImage(cached);
        co_return;
    }
    // Inline bytes that are not strict Base64, or do not decode to an image, are no failure yet:
    // control falls through to the hub.
    if (isPresent(block.bytes)) {
        if (std::optional<QByteArray> bytes = strictBase64Decoded(*block.bytes)) {
            QCoro::Task<std::optional<QImage>> decoding = decodeAttachmentImageOffMainThread(*std::move(bytes));
            const std::optional<QImage> decoded = co_await std::move(decoding);
            if (!isCurrent(self, serial) || token.isCancelled())
                co_return;
            if (decoded) {
                self->showDecoded(*decoded, key);
                co_return;
            }
        }
    }
    // Without a client, a block that names an asset or attachment shows as failed, while one that
    // names neither stays idle.
    if (!inputs.client) {
        self->setFailed(block.asset.has_value() || block.ref.has_value());
        co_return;
    }
    if (!isPresent(block.asset) && !isPresent(block.ref)) {
        self->setFailed(true);
        co_return;
    }
    self->setLoading(true);
    QByteArray bytes;
    try {
        // Each call is bound to a name before it is awaited: GCC 12 mishandles temporaries in a
        // co_await expression.
        if (isPresent(block.asset)) {
            QCoro::Task<QByteArray> fetching = HubAttachmentCalls::asset(*inputs.client, *block.asset, token);
            bytes = co_await std::move(fetching);
        } else {
            // The check before the fetch guarantees that ref holds a text here, since asset does
            // not.
            QCoro::Task<QByteArray> fetching = HubAttachmentCalls::attachment(*inputs.client, inputs.origin,
                                                                              inputs.thread, *block.ref, block.size, token);
            bytes = co_await std::move(fetching);
        }
    } catch (const std::exception&) {
        // A refused token, a refusal by the hub and a transport failure alike; the pairing is the
        // hub model's business. A cancelled load is no failure.
        if (isCurrent(self, serial)) {
            // Failure is set while the view still counts as loading, so the row goes straight from
            // loading to failed with no idle state between.
            if (!token.isCancelled())
                self->setFailed(true);
            self->setLoading(false);
        }
        co_return;
    }
    // A replaced load leaves the flags alone, because they now belong to the newer one.
    if (!isCurrent(self, serial))
        co_return;
    if (!token.isCancelled()) {
        QCoro::Task<std::optional<QImage>> decoding = decodeAttachmentImageOffMainThread(std::move(bytes));
        const std::optional<QImage> decoded = co_await std::move(decoding);
        if (!isCurrent(self, serial))
            co_return;
        if (!token.isCancelled()) {
            if (!decoded)
                self->setFailed(true);
            else
                self->showDecoded(*decoded, key);
        }
    }
    // A cancelled load that is still the latest gets here too; otherwise a view hidden in
    // mid-fetch would stay marked as loading.
    self->setLoading(false);
}

bool MacThreadAttachmentImageView::showDecoded(const QImage& image, const MacThreadAttachmentCache::Key& key)
{
    // The generation may have moved on while the load was suspended. Such an image is neither
    // cached nor shown, and it does not count as a failure.
    if (key.generation != m_cache.generation())
        return false;
    m_cache.insert(image, key);
    setImage(image);
    return true;
}

void MacThreadAttachmentImageView::setImage(const QImage& image)
{
    m_image = image;
    m_button->setImage(image);
    refresh();
}

void MacThreadAttachmentImageView::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    refresh();
}

void MacThreadAttachmentImageView::setFailed(bool failed)
{
    if (failed == m_failed)
        return;
    m_failed = failed;
    refresh();
}

void MacThreadAttachmentImageView::resetState()
{
    // Nothing is redrawn here; setInputs() calls refresh() once the new title is in place as well.
    m_image = QImage();
    m_button->setImage({});
    m_loading = false;
    m_failed = false;
}

void MacThreadAttachmentImageView::refresh()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    const bool user = m_inputs.isUserBubble;
    const auto white = [](qreal opacity) { return withOpacity(Qt::white, opacity); };
    const QColor muted = environment.colour(MacContentPalette::muted);
    const QColor background = user ? withOpacity(Qt::black, 0.18) : environment.ink(0.06);
    m_button->setColours(user ? white(0.22) : environment.colour(MacContentPalette::separator),
                         environment.colour(environment.theme.swatches.focus));
    // A control needs a name even where the block names its image with an empty text.
    m_button->setAccessibleName(m_title.isEmpty() ? localized("Image") : m_title);
    setPlainToolTip(m_button, m_title);
    // The button and the row are never visible together: exactly one of them is chosen from this
    // state.
    const Shown now = shown();
    if (now == Shown::loading)
        m_row->setRow(m_title, {QString(), 0, 7, 8, user ? white(0.82) : muted, background});
    else
        m_row->setRow(m_title, {now == Shown::failed ? u"photo.badge.exclamationmark"_s : u"photo"_s, 11.5, 6, 7,
                                user ? white(0.8) : muted, background});
    m_button->setVisible(now == Shown::image);
    m_row->setVisible(now != Shown::image);
}
