#pragma once

#include "content/MacThreadAttachmentCache.h"
#include "hub/HubClient.h"
#include "hub/ThreadReply.h"
#include "platform/AsyncTask.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AttachmentImageButton;
class AttachmentTitleRow;

// What an attachment image view shows and where it may fetch it: the image block of a message,
// the message's machine and thread, the pairing generation the thread was opened under, the
// client of the current pairing (none when unpaired), and the bubble's side.
struct MacThreadAttachmentImageInputs {
    ThreadContentBlock block;
    QString origin;
    QString thread;
    qint64 pairingGeneration = 0;
    std::optional<HubClient> client;
    bool isUserBubble = false;

    MacThreadAttachmentCache::Key cacheKey() const;
};

// One image block of a message in its bubble. While on screen it loads the image once per cache
// key: from the shared attachment cache, else by decoding the block's inline Base64 bytes, else
// from the hub (the asset when the block names one, else the chunked attachment), decoding off the
// main thread and keeping what decoded in the cache. A new key starts afresh (nothing of the
// previous block or pairing stays shown) and a view that goes off screen cancels its load, which
// never counts as a failure. An image is shown only while its pairing generation is the cache's,
// so nothing fetched under an earlier pairing appears.
//
// It shows the image fitted into 260 × 190 points, and until then, or when there is none, a
// one-line row with the title: loading, failed or idle. Clicking the image asks to inspect it.
class MacThreadAttachmentImageView final : public QWidget {
    Q_OBJECT

public:
    enum class Shown { image, loading, failed, idle };

    // The cache must outlive the view; the threads model owns it.
    MacThreadAttachmentImageView(MacThreadAttachmentCache& cache, MacThreadAttachmentImageInputs inputs,
                                 QWidget* parent = nullptr);
    ~MacThreadAttachmentImageView() override;

    const MacThreadAttachmentImageInputs& inputs() const { return m_inputs; }
    // A new cache key starts a new load (when on screen); the same key only restyles.
    void setInputs(MacThreadAttachmentImageInputs inputs);

    // The block's file name when it has one (even empty), else its alternative text, else
    // "Image": cleaned for display and cut to 256 characters.
    static QString title(const ThreadContentBlock& block);
    const QString& title() const { return m_title; }

    const QImage& image() const { return m_image; }
    bool isLoading() const { return m_loading; }
    bool hasFailed() const { return m_failed; }
    bool isHovering() const;
    Shown shown() const;

    AttachmentImageButton* imageButton() const { return m_button; }
    AttachmentTitleRow* titleRow() const { return m_row; }

Q_SIGNALS:
    // The inspect action: the user clicked the shown image, handed over with its title.
    void inspectRequested(const QImage& image, const QString& title);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startLoad();
    void stopLoad();
    static QCoro::Task<> load(QPointer<MacThreadAttachmentImageView> self, quint64 serial,
                              MacThreadAttachmentImageInputs inputs, CancelToken token);
    // Whether the load numbered serial still speaks for the view.
    static bool isCurrent(const QPointer<MacThreadAttachmentImageView>& self, quint64 serial);
    // Keeps and shows a decoded image, unless the pairing changed since the key was made.
    bool showDecoded(const QImage& image, const MacThreadAttachmentCache::Key& key);
    void setImage(const QImage& image);
    void setLoading(bool loading);
    void setFailed(bool failed);
    void resetState();
    void refresh();

    MacThreadAttachmentCache& m_cache;
    MacThreadAttachmentImageInputs m_inputs;
    QString m_title;
    QImage m_image;
    bool m_loading = false;
    bool m_failed = false;
    AsyncTask m_load;
    quint64 m_loadSerial = 0;
    AttachmentImageButton* m_button = nullptr;
    AttachmentTitleRow* m_row = nullptr;
};
