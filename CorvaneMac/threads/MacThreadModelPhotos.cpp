// MacThreadModel: photos staged in the composer, encoded off the main thread within the relay's
// budget and uploaded as a pending photo entry.
#include "threads/MacThreadModel.h"

#include "content/MacPhotoEncoder.h"
#include "content/PastedImageOffer.h"
#include "hub/HubAttachmentCalls.h"
#include "hub/HubError.h"
#include "hub/MacDeliveryKey.h"
#include "live/HubFailureKind.h"
#include "live/MacHubModel.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "threads/SendFailureText.h"
#include "threads/ThreadMessages.h"
#include "threads/detail/FailureKinds.h"
#include "threads/detail/Publish.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Stages picked or pasted images in the composer, then encodes and uploads them as one pending
// entry. Paste and file attachment both load images asynchronously and meet in stageLoadedImages,
// which feeds stagePhotos. sendPhotos encodes the staged list, takes those photos out of the
// composer and hands a payload to deliverPhotos, which a resend also calls directly.
// m_encodingPhotos covers the encoding and m_sendingPhoto the upload, so a second send is refused
// during either. The model may be gone after a wait, so a QPointer is checked before its members
// are touched again.
QString tooManyPhotos()
{
    return localized("You can attach up to 4 images at a time.");
}

// The caption wins when there is one; otherwise the label is built from the count, so 1 gives "1
// image" and 3 gives "3 images".
QString photoLabel(const QString& caption, qsizetype count)
{
    if (!caption.isEmpty())
        return caption;
    return count == 1 ? localized("1 image") : localized("%1 images").arg(qlonglong(count));
}

}  // namespace

void MacThreadModel::setPhotoError(std::optional<QString> error)
{
    publish(*this, m_photoError, std::move(error), &MacThreadModel::photoErrorChanged);
}

void MacThreadModel::setSendingPhoto(bool sending)
{
    publish(*this, m_sendingPhoto, sending, &MacThreadModel::sendingPhotoChanged);
}

void MacThreadModel::setStagedPhotos(QList<MacStagedPhoto> photos)
{
    publish(*this, m_stagedPhotos, std::move(photos), &MacThreadModel::stagedPhotosChanged);
}

// True means the paste was taken, not that an image was staged: loading runs afterwards, and a
// failed read shows up later as the photo error set by stageLoadedImages.
bool MacThreadModel::pasteImages(const QMimeData* data)
{
    if (!canReply() || m_lightbox || m_showingRename || m_isEditingAuxiliaryTextField)
        return false;
    PastedImageOffer offer = PastedImageOffer::from(data);
    if (!offer.takesPaste())
        return false;
    // Decided without decoding, so the text paste never waits; the images follow once read.
    AsyncTask::start("thread paste", [self = QPointer<MacThreadModel>(this), offer = std::move(offer)](CancelToken) -> QCoro::Task<> {
        const QList<AttachedImage> images = co_await loadOfferedImages(offer, u"Pasted image.jpg"_s);
        if (self)
            self->stageLoadedImages(images);
    });
    return true;
}

QCoro::Task<> MacThreadModel::attachImageFiles(QList<QUrl> urls)
{
    const QPointer<MacThreadModel> guard(this);
    const QList<AttachedImage> images = co_await loadAttachableImages(std::move(urls));
    if (guard)
        stageLoadedImages(images);
}

void MacThreadModel::stageLoadedImages(const QList<AttachedImage>& images)
{
    // stagePhotos returns silently on an empty list, so a read that gave nothing has to be
    // reported here.
    if (images.isEmpty()) {
        setPhotoError(localized("Couldn't read that image."));
        return;
    }
    // Two parallel lists: the name at an index belongs to the picture at the same index, which is
    // how stagePhotos pairs them.
    QList<QImage> pictures;
    QStringList names;
    for (const AttachedImage& image : images) {
        pictures.append(image.image);
        names.append(image.name);
    }
    stagePhotos(pictures, names);
}

// Appends as many images as still fit and drops the rest with an error. With room for 2 and 5
// images offered, the first 2 are staged and the error stays visible beside them.
void MacThreadModel::stagePhotos(const QList<QImage>& images, const QStringList& names)
{
    if (images.isEmpty())
        return;
    setPhotoError(std::nullopt);
    const qsizetype room = MaximumStagedPhotos - m_stagedPhotos.size();
    if (room <= 0) {
        setPhotoError(tooManyPhotos());
        return;
    }
    if (images.size() > room)
        setPhotoError(tooManyPhotos());
    QList<MacStagedPhoto> staged = m_stagedPhotos;
    for (qsizetype index = 0; index < std::min(room, images.size()); ++index) {
        // value() gives an empty string past the end, so names may be shorter than images. The
        // fallback counts from the growing list: with two photos staged, the next unnamed one
        // becomes "Photo 3.jpg". Names can repeat after a removal; the id is what tells photos
        // apart.
        const QString given = names.value(index);
        const QString name = given.isEmpty() ? u"Photo %1.jpg"_s.arg(staged.size() + 1) : given;
        staged.append(MacStagedPhoto{QUuid::createUuid(), name, images[index]});
    }
    setStagedPhotos(std::move(staged));
}

void MacThreadModel::removeStagedPhoto(const QUuid& id)
{
    QList<MacStagedPhoto> staged = m_stagedPhotos;
    staged.removeIf([&id](const MacStagedPhoto& photo) { return photo.id == id; });
    setStagedPhotos(std::move(staged));
    // The error goes only with the last photo; while others remain staged it is left as it was.
    if (m_stagedPhotos.isEmpty())
        setPhotoError(std::nullopt);
}

QCoro::Task<> MacThreadModel::sendPhotos(QString caption, bool confirmed, bool clearDraft)
{
    if (!canReply() || m_stagedPhotos.isEmpty() || m_encodingPhotos || m_sendingPhoto || !canDeliver())
        co_return;
    const qint64 generation = m_bornGeneration;
    const QPointer<MacThreadModel> guard(this);
    caption = normalisedSendText(caption, true);
    // A snapshot of what this send covers. The composer stays editable during encoding, and this
    // list later decides which photos leave it.
    const QList<MacStagedPhoto> sent = m_stagedPhotos;
    QList<QImage> images;
    for (const MacStagedPhoto& photo : sent)
        images.append(photo.image);
    std::optional<QList<QByteArray>> jpegs;
    std::exception_ptr failure;
    m_encodingPhotos = true;
    try {
        jpegs = co_await MacPhotoEncoder::encodeOffMainThread(MacPhotoEncoder::bitmaps(images),
                                                              MacPhotoEncoder::RelayBudget);
    } catch (...) {
        failure = std::current_exception();
    }
    // The captured failure is looked at only after this check, because reporting it touches the
    // model.
    if (!guard)
        co_return;
    // Reset before any of the returns below, or later sends would be refused for good.
    m_encodingPhotos = false;
    if (failure) {
        setPhotoError(failureDescription(failure));  // the photos stay staged
        co_return;
    }
    // Everything checked on entry may have changed during encoding. Leaving here keeps both the
    // photos and the draft in the composer, since nothing has been removed yet.
    if (!canReply() || m_sendingPhoto || !m_hub || m_hub->pairingGeneration() != generation)
        co_return;
    if (clearDraft && normalisedSendText(m_draft, true) == caption)
        setDraft(QString());  // a draft edited while encoding is kept
    // Only the photos sent leave the composer: one staged while encoding stays for the next send.
    QSet<QUuid> sentIDs;
    for (const MacStagedPhoto& photo : sent)
        sentIDs.insert(photo.id);
    QList<MacStagedPhoto> left = m_stagedPhotos;
    left.removeIf([&sentIDs](const MacStagedPhoto& photo) { return sentIDs.contains(photo.id); });
    setStagedPhotos(std::move(left));
    setPhotoError(std::nullopt);
    // The attempt id and the count of attachment messages seen before are fixed here.
    // deliverPhotos stores the payload, so a resend carries the same two values and the already
    // encoded images.
    PendingPhotoPayload payload{caption, photoLabel(caption, jpegs->size()), *jpegs,
                                QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(),
                                userAttachmentMessageCount(m_messages)};
    co_await deliverPhotos(std::move(payload), confirmed);
}

// Uploads one payload and settles its pending entry. The result is true only when the upload went
// through, and that answer is given even if the model has gone meanwhile.
QCoro::Task<bool> MacThreadModel::deliverPhotos(PendingPhotoPayload payload, bool confirmed)
{
    if (!canReply() || m_sendingPhoto || !canDeliver())
        co_return false;
    const qint64 generation = m_bornGeneration;
    const QPointer<MacThreadModel> guard(this);
    const QPointer<MacHubModel> hub = m_hub;
    // canDeliver has just shown that the hub and its client exist, and nothing suspends in
    // between, so both dereferences hold.
    const HubClient client = *hub->client();
    setSendingPhoto(true);
    setPhotoError(std::nullopt);
    const qint64 id = addPending(payload.displayLabel, u"photo"_s, payload.seenBefore);
    // Stored under the pending id, because the entry itself holds only the label; resend looks the
    // images up here.
    m_pendingPhotoPayloads.insert(id, payload);
    PairedOperation<void> upload = [card = m_card, payload,
                                    confirmed](HubClient paired, CancelToken) -> QCoro::Task<> {
        return HubAttachmentCalls::sendPhotos(std::move(paired), card.origin, card.thread, payload.caption,
                                              payload.jpegs, payload.attempt, confirmed,
                                              std::make_shared<MacDeliveryKey>());
    };
    std::exception_ptr failure;
    try {
        co_await hub->withPairedClient(client, false, CancelToken(), upload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return !failure;
    // Payloads are dropped only while the pairing is the one this upload began under;
    // settlePending makes the same test for the entry.
    const bool current = m_hub && m_hub->pairingGeneration() == generation;
    if (!failure) {
        noteDelivered();
        if (current) {
            m_pendingPhotoPayloads.remove(id);
            setPhotoError(std::nullopt);
        }
        settlePending(id, PendingMessage::Sent{localized("Delivered", "MacTalkDelivery")}, generation);
        setSendingPhoto(false);
        co_return true;
    }
    // The starting values are the confirmation case: the payload stays so that confirmPending can
    // send it again with confirmed set. For other failures the retry flag decides, since
    // retryPending refuses an entry without it and its images would never be used.
    PendingMessage::State state = PendingMessage::ConfirmationRequired{};
    bool keepPayload = true;
    if (!isConfirmationRequired(failure)) {
        if (isNotFound(failure))
            setProblem(Problem::of(Problem::Kind::gone));
        const SendFailure words = sendFailureText(failure, m_card);
        setPhotoError(words.detail.value_or(words.title));
        state = PendingMessage::Failed{words.title, words.detail, words.retry};
        keepPayload = words.retry;
    }
    if (current && !keepPayload)
        m_pendingPhotoPayloads.remove(id);
    settlePending(id, std::move(state), generation);
    setSendingPhoto(false);
    co_return false;
}
