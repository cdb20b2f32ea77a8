#pragma once

#include "platform/AsyncTask.h"
#include "platform/CancelToken.h"
#include "sound/MacSoundPreviewPlayer.h"
#include "sound/MacSoundStore.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Sleeper;

// A voice's name and its compressed (m4a) preview, as the hub gives them.
struct MacFetchedVoice {
    QString voice;
    QByteArray m4a;
};

struct MacSoundSettingsHooks {
    // Fetches the voice sample from the hub: none when the hub has none. Throws
    // CancellationError when the token is cancelled; any other failure counts as none.
    std::function<QCoro::Task<std::optional<MacFetchedVoice>>(CancelToken)> fetchVoice;
};

// What the sound settings reach besides the files; each left empty is the real one: the system's
// clocks, the store of this user's speaker agent, the in-app player.
struct MacSoundSettingsSeams {
    using Locate = std::function<std::optional<MacSoundStore>()>;
    using MakeLocalPreview =
        std::function<std::unique_ptr<MacSoundPreviewPlayer>(const QString& background, const QString& voice,
                                                             double voiceGainDb)>;

    const Clock* clock = nullptr;
    Sleeper* sleeper = nullptr;
    Locate locate;
    MakeLocalPreview makeLocalPreview;
};

// The background-sound settings behind the settings page: the saved values and the user's unsaved
// edit, the tap helper's state, and the preview. While the section is visible, an edit is offered
// to the helper at once through the draft file (renewed every 2 s, so it lapses soon after we
// stop), and the status is refreshed every second. Hidden, nothing runs and no draft or request
// file is left; the edit itself stays in memory. Main thread only.
class MacSoundSettingsModel final : public QObject {
    Q_OBJECT

public:
    struct PreviewPhase {
        enum class Kind { idle, preparing, playing };
        Kind kind = Kind::idle;
        bool local = false;  // playing: the application plays it, not the helper

        bool operator==(const PreviewPhase&) const = default;
        static PreviewPhase playing(bool local) { return {Kind::playing, local}; }
    };

    // Ends a preview run with this message.
    struct PreviewIssue : std::exception {
        PreviewIssue(QString text, bool clears) : message(std::move(text)), clearsWhenSpeechEnds(clears) {}
        const char* what() const noexcept override { return "PreviewIssue"; }

        QString message;
        bool clearsWhenSpeechEnds = false;
    };

    using Seams = MacSoundSettingsSeams;
    using Locate = Seams::Locate;
    using MakeLocalPreview = Seams::MakeLocalPreview;

    explicit MacSoundSettingsModel(Seams seams = {}, QObject* parent = nullptr);
    ~MacSoundSettingsModel() override;

    void install(MacSoundSettingsHooks hooks);

    const std::optional<MacSoundStore>& store() const { return m_store; }
    const std::optional<MacSoundValues>& saved() const { return m_saved; }
    const std::optional<MacSoundValues>& draft() const { return m_draft; }
    const MacTapStatus& status() const { return m_status; }
    const PreviewPhase& preview() const { return m_preview; }
    const std::optional<QString>& notice() const { return m_notice; }
    bool clearsWhenSpeechEnds() const { return m_clearsWhenSpeechEnds; }
    const std::optional<QString>& saveIssue() const { return m_saveIssue; }
    bool isVisible() const { return m_visible; }

    bool isDirty() const;
    std::optional<QString> sampleIssue() const;

    void setVisible(bool visible);
    void setVoiceVolume(int value);
    void setBackgroundLevel(int value);
    void setMuffle(int value);
    void save();
    void startPreview();
    // Ends the preview and shows the message (none clears the notice). Cancel the run first with
    // cancelPreviewTask where it may still be running.
    void stopPreview(std::optional<QString> message);
    void cancelPreviewTask();
    void endDraft();
    // Discards the unsaved edit, as the settings page does when it is dismissed.
    void discardDraft();
    void reload();
    void refreshStatus();

Q_SIGNALS:
    // Each published field announces every assignment, also of an equal value.
    void storeChanged();
    void savedChanged();
    void draftChanged();
    void statusChanged();
    void previewChanged();
    void noticeChanged();
    void saveIssueChanged();

private:
    using Model = QPointer<MacSoundSettingsModel>;

    double now() const;
    void setStore(std::optional<MacSoundStore> store);
    void setSaved(std::optional<MacSoundValues> values);
    void setDraft(std::optional<MacSoundValues> values);
    void setStatus(MacTapStatus status);
    void setPreview(PreviewPhase phase);
    void setNotice(std::optional<QString> notice);
    void setSaveIssue(std::optional<QString> issue);

    void edit(int MacSoundValues::*field, int value);
    // Offers the edit to the helper: the first edit of a burst at once, the rest at the end of
    // each 0.1 s window, and renewed every 2 s.
    void offerDraft();
    void writeCurrentDraft(const MacSoundStore& store) const;

    static QCoro::Task<> statusLoop(Model model, Sleeper* sleeper, CancelToken token);
    static QCoro::Task<> draftWindow(Model model, MacSoundStore store, Sleeper* sleeper, CancelToken token);
    static QCoro::Task<> leaseLoop(Model model, MacSoundStore store, Sleeper* sleeper, CancelToken token);
    static QCoro::Task<> previewRun(Model model, MacSoundStore store, CancelToken token);
    static QCoro::Task<> ensureVoiceSample(Model model, MacSoundStore store, CancelToken token);
    static QCoro::Task<> playThroughTap(Model model, MacSoundStore store, CancelToken token);
    static QCoro::Task<> playLocally(Model model, MacSoundStore store, CancelToken token);

    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<Sleeper> m_ownSleeper;
    const Clock* m_clock;
    Sleeper* m_sleeper;
    Locate m_locate;
    MakeLocalPreview m_makeLocalPreview;
    MacSoundSettingsHooks m_hooks;

    std::optional<MacSoundStore> m_store;
    std::optional<MacSoundValues> m_saved;
    std::optional<MacSoundValues> m_draft;
    MacTapStatus m_status;
    PreviewPhase m_preview;
    std::optional<QString> m_notice;
    bool m_clearsWhenSpeechEnds = false;
    std::optional<QString> m_saveIssue;
    bool m_visible = false;
    bool m_editedInWindow = false;
    AsyncTask m_leaseTask;
    AsyncTask m_statusTask;
    AsyncTask m_previewTask;
    AsyncTask m_pendingWrite;
    std::optional<QString> m_previewID;
    std::unique_ptr<MacSoundPreviewPlayer> m_localPreview;
};
