/*
 * Keeps the saved sound values apart from an unsaved edit, and offers the edit to the helper
 * through a draft file that expires unless rewritten. The setters go through edit(), which updates
 * the draft and calls offerDraft(); that writes the first change at once and leaves later ones to
 * a short window task, while a lease task renews the file. setVisible() starts and ends this work,
 * and reload() has to find the store before a draft can be offered. The tasks hold a QPointer and
 * check it after each sleep, since the model may be gone by then.
 */
#include "sound/MacSoundSettingsModel.h"

#include "platform/StringTable.h"
#include "platform/SystemClock.h"
#include "platform/TimerSleeper.h"
#include "sound/MacLocalSoundPreview.h"
#include "sound/SoundFileIO.h"

#include <QDir>

using namespace std::chrono_literals;

namespace {

constexpr Sleeper::Seconds StatusInterval{1.0};
constexpr Sleeper::Seconds DraftWindow{0.1};
constexpr Sleeper::Seconds LeaseInterval{2.0};
// Three lease intervals: a draft written at 10 s expires at 16 s, with renewals due near 12 and 14
// s, so one failed renewal does not let it lapse.
constexpr double DraftLifetime = 6.0;

}  // namespace

MacSoundSettingsModel::MacSoundSettingsModel(Seams seams, QObject* parent)
    : QObject(parent)
    , m_clock(seams.clock)
    , m_sleeper(seams.sleeper)
    , m_locate(std::move(seams.locate))
    , m_makeLocalPreview(std::move(seams.makeLocalPreview))
{
    if (!m_clock) {
        m_ownClock = std::make_unique<SystemClock>();
        m_clock = m_ownClock.get();
    }
    if (!m_sleeper) {
        m_ownSleeper = std::make_unique<TimerSleeper>();
        m_sleeper = m_ownSleeper.get();
    }
    if (!m_locate)
        m_locate = [] { return MacSoundStore::locate(QDir::homePath()); };
    if (!m_makeLocalPreview) {
        m_makeLocalPreview = [](const QString& background, const QString& voice, double voiceGainDb) {
            return std::make_unique<MacLocalSoundPreview>(background, voice, voiceGainDb);
        };
    }
}

MacSoundSettingsModel::~MacSoundSettingsModel()
{
    // Cancelled before the members go, because the loops use the sleeper and this object may own
    // it.
    m_statusTask.cancel();
    m_previewTask.cancel();
    m_leaseTask.cancel();
    m_pendingWrite.cancel();
}

void MacSoundSettingsModel::install(MacSoundSettingsHooks hooks)
{
    m_hooks = std::move(hooks);
}

double MacSoundSettingsModel::now() const
{
    return m_clock->wallSeconds();
}

void MacSoundSettingsModel::setStore(std::optional<MacSoundStore> store)
{
    m_store = std::move(store);
    Q_EMIT storeChanged();
}

void MacSoundSettingsModel::setSaved(std::optional<MacSoundValues> values)
{
    // Clamped like the draft, so that the two compare equal when they stand for the same settings.
    m_saved = values ? std::optional(values->clamped()) : std::nullopt;
    Q_EMIT savedChanged();
}

void MacSoundSettingsModel::setDraft(std::optional<MacSoundValues> values)
{
    m_draft = values ? std::optional(values->clamped()) : std::nullopt;
    Q_EMIT draftChanged();
}

void MacSoundSettingsModel::setStatus(MacTapStatus status)
{
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

void MacSoundSettingsModel::setPreview(PreviewPhase phase)
{
    m_preview = phase;
    Q_EMIT previewChanged();
}

void MacSoundSettingsModel::setNotice(std::optional<QString> notice)
{
    m_notice = std::move(notice);
    // Reset with each notice, so a caller that wants the notice to go when speech ends must set
    // the flag after this call.
    m_clearsWhenSpeechEnds = false;
    Q_EMIT noticeChanged();
}

void MacSoundSettingsModel::setSaveIssue(std::optional<QString> issue)
{
    m_saveIssue = std::move(issue);
    Q_EMIT saveIssueChanged();
}

bool MacSoundSettingsModel::isDirty() const
{
    return m_draft && (!m_saved || *m_draft != *m_saved);
}

void MacSoundSettingsModel::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (!visible) {
        m_statusTask.cancel();
        m_statusTask = {};
        // The run is cancelled before its request and player are cleared. endDraft() removes the
        // draft file but keeps m_draft, so showing the section again can offer the same edit.
        cancelPreviewTask();
        stopPreview(std::nullopt);
        endDraft();
        return;
    }
    reload();
    m_statusTask = AsyncTask::start("sound status", [model = Model(this), sleeper = m_sleeper](CancelToken token) {
        return statusLoop(model, sleeper, token);
    });
    if (isDirty())
        offerDraft();
}

QCoro::Task<> MacSoundSettingsModel::statusLoop(Model model, Sleeper* sleeper, CancelToken token)
{
    for (;;) {
        // The sleeper is the model's own unless injected: a task cancelled before its first turn
        // must not reach it.
        if (!model || token.isCancelled())
            co_return;
        try {
            // Cancellation is swallowed here and picked up by the check below, which also covers a
            // model destroyed during the sleep.
            co_await sleeper->sleep(StatusInterval, token);
        } catch (const CancellationError&) {
        }
        if (!model || token.isCancelled())
            co_return;
        model->refreshStatus();
    }
}

void MacSoundSettingsModel::reload()
{
    setStore(m_locate());
    if (!m_store) {
        setSaved(std::nullopt);
        setDraft(std::nullopt);
        return;
    }
    m_store->removeExpiredDraft(now());
    setSaved(m_store->values());
    // The store may have come to hold the edited values, and then no edit is left.
    if (m_draft == m_saved)
        setDraft(std::nullopt);
    refreshStatus();
}

void MacSoundSettingsModel::refreshStatus()
{
    setStatus(m_store ? m_store->tapStatus(now()) : MacTapStatus::of(MacTapStatus::Case::notInstalled));
    if (m_clearsWhenSpeechEnds && m_store && !m_store->isSpeaking())
        setNotice(std::nullopt);
}

void MacSoundSettingsModel::setVoiceVolume(int value)
{
    edit(&MacSoundValues::voiceVolume, value);
}

void MacSoundSettingsModel::setBackgroundLevel(int value)
{
    edit(&MacSoundValues::backgroundLevel, value);
}

void MacSoundSettingsModel::setMuffle(int value)
{
    edit(&MacSoundValues::muffle, value);
}

void MacSoundSettingsModel::edit(int MacSoundValues::*field, int value)
{
    // Starts from the draft, so moving one slider keeps unsaved changes to the others. With
    // neither a draft nor saved values the edit is ignored.
    const std::optional<MacSoundValues> base = m_draft ? m_draft : m_saved;
    if (!base)
        return;
    MacSoundValues edited = *base;
    edited.*field = value;
    edited = edited.clamped();
    // Moving a value from 50 to 60 and back to 50 leaves no draft, and offerDraft() then removes
    // the file while the section is visible.
    setDraft(m_saved && edited == *m_saved ? std::nullopt : std::optional(edited));
    setSaveIssue(std::nullopt);
    offerDraft();
}

void MacSoundSettingsModel::offerDraft()
{
    if (!m_visible || !m_store)
        return;
    if (!isDirty()) {
        endDraft();
        return;
    }
    // Edits at 0, 30 and 60 ms cause two writes: the first at once, the latest value at 100 ms.
    // The window that follows closes at 200 ms if nothing else changed.
    if (m_pendingWrite.isFinished()) {
        m_pendingWrite = AsyncTask::start(
            "sound draft window", [model = Model(this), store = *m_store, sleeper = m_sleeper](CancelToken token) {
                return draftWindow(model, store, sleeper, token);
            });
        writeCurrentDraft(*m_store);
    } else {
        m_editedInWindow = true;
    }
    if (m_leaseTask.isFinished()) {
        m_leaseTask = AsyncTask::start(
            "sound draft lease", [model = Model(this), store = *m_store, sleeper = m_sleeper](CancelToken token) {
                return leaseLoop(model, store, sleeper, token);
            });
    }
}

void MacSoundSettingsModel::writeCurrentDraft(const MacSoundStore& store) const
{
    if (!m_draft)
        return;
    try {
        store.writeDraft(*m_draft, now() + DraftLifetime);
    } catch (const MacSoundFileError&) {
        // The lease writes it again within 2 s.
    }
}

// A window that ends with the latest edit written when there was one, and then stays open for
// another window, so a drag writes the draft about ten times a second however fast it moves.
QCoro::Task<> MacSoundSettingsModel::draftWindow(Model model, MacSoundStore store, Sleeper* sleeper,
                                                 CancelToken token)
{
    for (;;) {
        // The sleeper is the model's own unless injected: a task cancelled before its first turn
        // must not reach it.
        if (!model || token.isCancelled())
            co_return;
        try {
            co_await sleeper->sleep(DraftWindow, token);
        } catch (const CancellationError&) {
        }
        if (!model || token.isCancelled())
            co_return;
        if (!model->m_editedInWindow || !model->m_visible || !model->isDirty()) {
            model->m_editedInWindow = false;
            co_return;
        }
        // Cleared before the write, so that the next window counts just the edits made after this
        // point.
        model->m_editedInWindow = false;
        model->writeCurrentDraft(store);
    }
}

QCoro::Task<> MacSoundSettingsModel::leaseLoop(Model model, MacSoundStore store, Sleeper* sleeper, CancelToken token)
{
    for (;;) {
        // The sleeper is the model's own unless injected: a task cancelled before its first turn
        // must not reach it.
        if (!model || token.isCancelled())
            co_return;
        try {
            co_await sleeper->sleep(LeaseInterval, token);
        } catch (const CancellationError&) {
        }
        if (!model || token.isCancelled() || !model->m_visible || !model->isDirty())
            co_return;
        // Rewrites the draft even when it has not changed, to move its expiry on.
        model->writeCurrentDraft(store);
    }
}

void MacSoundSettingsModel::endDraft()
{
    // Both writers are cancelled before the file is removed, or a late one could bring it back.
    // With the tasks emptied, the next edit starts a new window and lease.
    m_leaseTask.cancel();
    m_leaseTask = {};
    m_pendingWrite.cancel();
    m_pendingWrite = {};
    m_editedInWindow = false;
    if (m_store)
        m_store->removeDraft();
}

void MacSoundSettingsModel::discardDraft()
{
    cancelPreviewTask();
    stopPreview(std::nullopt);
    endDraft();
    setDraft(std::nullopt);
    setSaveIssue(std::nullopt);
}

void MacSoundSettingsModel::save()
{
    if (!m_store || !m_draft || !isDirty())
        return;
    try {
        m_store->writeMix(*m_draft);
    } catch (const MacSoundFileError&) {
        // The draft and its renewal go on, so the edit stays offered and can be saved again.
        setSaveIssue(localized("Couldn’t save sound settings. Try again."));
        return;
    }
    endDraft();
    // Read back from the store, and set before the draft is dropped; otherwise listeners to
    // draftChanged would briefly see the old saved values.
    setSaved(m_store->values());
    setDraft(std::nullopt);
    setSaveIssue(std::nullopt);
}

std::optional<QString> MacSoundSettingsModel::sampleIssue() const
{
    if (!m_store)
        return localized("Corvane’s speaker isn’t installed on this Mac.");
    // A hook is enough even with nothing cached, since the preview fetches the sample itself.
    if (m_hooks.fetchVoice || m_store->cachedVoiceName())
        return std::nullopt;
    return localized("Pair with your hub to get the voice sample.");
}
