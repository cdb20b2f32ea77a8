#pragma once

#include "hub/HubClient.h"
#include "hub/MacVoiceCatalog.h"
#include "hub/MachineInfo.h"
#include "hub/Pairing.h"
#include "platform/AsyncTask.h"
#include "platform/CancelToken.h"
#include "voices/MacSummaryDraft.h"
#include "voices/MacVoiceAgentRows.h"
#include "voices/VoiceEditAccess.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class MacHubModel;
class PlayableSample;
class SamplePlayer;
class Sleeper;

// The hub's voice settings while the settings page shows and edits them: the default voice, a
// voice per agent, the speech language and this machine's Long replies. Edits stay apart from the
// hub's values until a save or a single-field commit writes them; each field keeps its own problem
// (an issue); a voice's sample can be heard before it is chosen.
//
// Main thread only. The hub model is observed, never owned, and must outlive this model. Every
// published field has a getter and a change signal emitted only when its value changes. Work that
// waits (loads, writes, the language's busy retry, the preview) checks after every wait that the
// model still exists, that its generation (loadID, writeID) and the hub's pairing are unchanged and
// that its token is not cancelled; stale work ends without a word and clears a busy flag only when
// its generation is still the latest.
class MacVoiceSettingsModel final : public QObject {
    Q_OBJECT

public:
    // A setting that may carry an edit, an issue or a rejected value.
    struct Field {
        enum class Kind { defaultVoice, agent, language, summary };

        Kind kind = Kind::defaultVoice;
        QString agent;  // the agent's key; empty for the other kinds

        static Field defaultVoice() { return {Kind::defaultVoice, {}}; }
        static Field agentVoice(const QString& key) { return {Kind::agent, key}; }
        static Field language() { return {Kind::language, {}}; }
        static Field summary() { return {Kind::summary, {}}; }

        bool operator==(const Field&) const = default;
    };

    // A problem of one field. An unconfirmed one notes a write the hub may have applied without
    // confirming it: it carries no title and is never the page's current issue.
    struct FieldIssue {
        Field field;
        QString message;
        bool unconfirmed = false;

        bool operator==(const FieldIssue&) const = default;
    };

    // What the model works with besides the hub model.
    struct Services {
        // The wait before the language's busy retry; throws CancellationError once the token is.
        std::function<QCoro::Task<>(CancelToken)> delayLanguageRetry;
        // Decodes and plays voice samples.
        std::shared_ptr<SamplePlayer> samplePlayer;
    };

    // How long the busy retry of the language waits.
    static constexpr double LanguageRetrySeconds = 10;
    // The longest sample a preview plays.
    static constexpr double LongestPreviewSeconds = 60;

    // The wait of the busy retry: LanguageRetrySeconds on the sleeper, which must outlive the model.
    static std::function<QCoro::Task<>(CancelToken)> defaultLanguageRetryDelay(Sleeper& sleeper);
    // The desktop's own: the retry on a timer, samples played through Qt Multimedia.
    static Services standardServices();

    MacVoiceSettingsModel(MacHubModel* hub, Services services, QObject* parent = nullptr);
    ~MacVoiceSettingsModel() override;

    MacHubModel* hub() const { return m_hub; }

    // Published fields.
    const QList<FieldIssue>& issues() const { return m_issues; }
    const QHash<Field, QString>& rejectedSelections() const { return m_rejectedSelections; }
    qint64 issueVersion() const { return m_issueVersion; }
    // This machine's agents by key, as its catalog names them; for originsLoaded.
    const QMap<QString, QString>& agents() const { return m_agents; }
    const std::optional<QString>& defaultEdit() const { return m_defaultEdit; }
    // Unsaved agent voices by agent key; "default" stands for the default voice.
    const QMap<QString, QString>& agentEdits() const { return m_agentEdits; }
    const std::optional<QString>& languageEdit() const { return m_languageEdit; }
    const std::optional<MacSummaryDraft>& summaryDraft() const { return m_summaryDraft; }
    // A save, a single-field commit or the busy retry's write runs.
    bool saving() const { return m_saving; }
    // The field a single-field commit writes; none during a save.
    const std::optional<Field>& savingField() const { return m_savingField; }
    // The last load got no voice catalog while the hub model had none.
    bool unavailable() const { return m_unavailable; }
    // The hub turned voice changes off for this computer.
    bool writeDenied() const { return m_writeDenied; }
    // The voice whose sample is loading or playing.
    const std::optional<QString>& previewID() const { return m_previewID; }
    // The voice whose last preview failed.
    const std::optional<QString>& previewIssueID() const { return m_previewIssueID; }
    // The busy retry of the language waits.
    bool languageCoolingDown() const { return m_languageCoolingDown; }

    // Plain fields.
    bool settingsVisible() const { return m_settingsVisible; }
    // The settings page shows or hides the settings; the busy retry gives up while hidden.
    void setSettingsVisible(bool visible) { m_settingsVisible = visible; }
    const std::optional<Pairing>& paired() const { return m_paired; }
    const std::optional<QString>& originsLoaded() const { return m_originsLoaded; }
    qint64 loadID() const { return m_loadID; }
    qint64 writeID() const { return m_writeID; }
    // The sample playing now, if any.
    const PlayableSample* preview() const { return m_preview.get(); }

    // Derived values, asked afresh on each call from this model and the hub model.
    VoiceEditAccess editAccess() const;
    bool canEdit() const { return editAccess().canEdit; }
    // The edit while editing, else the hub's value.
    std::optional<QString> effectiveDefaultVoice() const;
    std::optional<QString> effectiveLanguage() const;
    // Whether a value is an edit that would be written: present and not the field's rejected value.
    bool isPendingSelection(const std::optional<QString>& value, const Field& field) const;
    bool hasPendingFieldEdits() const;
    // Pending field edits, or a Long replies draft (which counts without edit access too).
    bool hasUnsavedChanges() const;
    // The newest issue that is not unconfirmed.
    std::optional<QString> currentIssueMessage() const;
    std::optional<Field> currentIssueField() const;
    std::optional<Field> newestIssueField() const;
    // The newest unconfirmed issue of the field.
    std::optional<QString> unconfirmedMessage(const Field& field) const;
    // The hub refused the pairing these settings were loaded for.
    bool pairingRejected() const;
    // The hub's record of this computer, when the hub state names it as this computer.
    std::optional<MachineInfo> thisMachine() const;
    // The draft's change, when it belongs to the current pairing and to this computer.
    std::optional<MacSummaryChange> pendingSummaryChange() const;
    // A change to "cloud" from a mode that is neither "cloud" nor "claude" (or none).
    bool needsCloudSummaryConsent() const;
    // The agents whose voices can be chosen; see MacVoiceAgentRows.
    QList<MacVoiceAgentRow> agentRows() const;
    // Whether a load of these generations for this client may still apply its results.
    bool isCurrentLoad(qint64 load, qint64 write, const HubClient& client, const CancelToken& token) const;

    // Loading and resetting.
    // Loads the voice catalog and, with includeMachine, this machine's record and agent names.
    // Never fails; does nothing without a client, while the hub is unreachable or while saving.
    QCoro::Task<> load(bool includeMachine, CancelToken token = {});
    // Forgets everything of the former pairing and retires all work in flight.
    void resetForPairing();
    void discardEdits();
    void endLanguageCooldown();
    void stopPreview();
    void clearIssues(const Field& field);
    // Every field's issues go; the settings page drops them when the hub is lost.
    void clearAllIssues();
    // The hub granted writes again.
    void clearWriteDenied();
    // The hub refused the latest write's token: the pairing is being checked for rejection.
    bool latestWriteRefused() const { return m_refusedWrite && *m_refusedWrite == m_writeID; }
    // Runs when the Voices section shows: reads the hub again and loads, unless editing is allowed.
    QCoro::Task<> reloadIfUnavailable(CancelToken token = {});

    // Edits; each is ignored while saving or when the value cannot be chosen.
    void selectDefaultVoice(const QString& voiceID);
    void selectAgentVoice(const QString& agent, const QString& voiceID);
    void selectLanguage(const QString& language);
    void selectSummary(const std::optional<MacSummaryChange>& change, const QString& origin);
    // Before an edit is stored: clears the field's issues when the value is new, and forgets a
    // rejected value that differs from it.
    void noteEdit(const QString& value, const Field& field);

    // Issues and write failures.
    // Replaces the field's issue; a confirmed one gets the field's title in front.
    void setIssue(const QString& message, const Field& field, bool unconfirmed);
    QString fieldTitle(const Field& field) const;
    // A write worth a retry was not confirmed: names the value the hub reports, or says it was not
    // reachable.
    void setConfirmationIssue(const Field& field, const std::optional<QString>& hubValue);
    // The label of the voice a catalog gives the agent (its default voice without an agent).
    static QString voiceLabel(const MacVoiceCatalog& catalog, const std::optional<QString>& agent);
    // The write is the latest, its pairing the hub model's client's, its token not cancelled, and
    // the hub did not refuse its token.
    bool isCurrentWrite(qint64 write, const Pairing& pairing, const CancelToken& token) const;
    // Turns a failed write into the field's issue and its side effects, then reloads unless the
    // failure says reloading cannot help.
    QCoro::Task<> handleWriteFailure(std::exception_ptr error, Field field, QString sentValue, Pairing pairing,
                                     qint64 write, CancelToken token = {});

    // Saving.
    // Writes every pending edit in order: default voice, agents by key, language, Long replies.
    // The Long replies draft goes only with the user's consent to the cloud when it needs one.
    QCoro::Task<> saveChanges(std::optional<MacSummaryDraft> approvedSummary, CancelToken token = {});
    // True only when the hub took the voice while the write was current.
    QCoro::Task<bool> writeVoice(QString voice, std::optional<QString> agent, HubClient client, qint64 write,
                                 CancelToken token = {});
    QCoro::Task<> writeLanguage(QString language, HubClient client, qint64 write, bool retryBusy,
                                CancelToken token = {});

    // Single-field commits.
    QCoro::Task<> commitDefaultVoice(QString voiceID, CancelToken token = {});
    QCoro::Task<> commitAgentVoice(QString agent, QString voiceID, CancelToken token = {});
    QCoro::Task<> commitLanguage(QString language, CancelToken token = {});

    // Previews.
    // Stops the preview of this voice, or starts it (stopping any other).
    void togglePreview(const MacVoiceCatalog::Voice& voice);

Q_SIGNALS:
    void issuesChanged();
    void rejectedSelectionsChanged();
    void issueVersionChanged(qint64 version);
    void agentsChanged();
    void defaultEditChanged();
    void agentEditsChanged();
    void languageEditChanged();
    void summaryDraftChanged();
    void savingChanged(bool saving);
    void savingFieldChanged();
    void unavailableChanged(bool unavailable);
    void writeDeniedChanged(bool denied);
    void previewIDChanged();
    void previewIssueIDChanged();
    void languageCoolingDownChanged(bool coolingDown);

private:
    // The voice and language edits a save writes, taken when it starts, and whether editing was
    // allowed then.
    struct SaveEdits {
        std::optional<QString> defaultVoice;
        QMap<QString, QString> agents;
        std::optional<QString> language;
        bool editable = false;
    };
    using Write = std::function<QCoro::Task<>(HubClient, qint64, CancelToken)>;

    void setIssues(QList<FieldIssue> issues);
    void setRejectedSelections(QHash<Field, QString> rejected);
    void raiseIssueVersion();
    void setAgents(QMap<QString, QString> agents);
    void setDefaultEdit(std::optional<QString> edit);
    void setAgentEdits(QMap<QString, QString> edits);
    void setLanguageEdit(std::optional<QString> edit);
    void setSummaryDraft(std::optional<MacSummaryDraft> draft);
    void setSaving(bool saving);
    void setSavingField(std::optional<Field> field);
    void setUnavailable(bool unavailable);
    void setWriteDenied(bool denied);
    void setPreviewID(std::optional<QString> id);
    void setPreviewIssueID(std::optional<QString> id);
    void setLanguageCoolingDown(bool coolingDown);

    bool hubHasPairing(const Pairing& pairing) const;
    // The field's edit, if it has one ("summary" has none).
    std::optional<QString> pendingEdit(const Field& field) const;
    // Removes the voice edit of a write the hub took, unless it changed meanwhile.
    void dropVoiceEdit(const std::optional<QString>& agent, const QString& voice);
    void dropLanguageEdit(const QString& language);

    // Saving.
    void noteSkippedField(const Field& field, const SaveEdits& edits, qint64 write, const HubClient& client,
                          const CancelToken& token);
    QCoro::Task<> refreshCatalogBeforeSave(SaveEdits edits, HubClient client, qint64 write, CancelToken token);
    QCoro::Task<> saveVoices(SaveEdits edits, HubClient client, qint64 write, CancelToken token);
    QCoro::Task<> saveSummary(MacSummaryDraft draft, std::optional<MacSummaryDraft> approved, HubClient client,
                              qint64 write, CancelToken token);
    QCoro::Task<> confirmVoiceWrite(Field field, std::optional<QString> agent, HubClient client, qint64 write,
                                    CancelToken token);
    QCoro::Task<> confirmLanguageWrite(HubClient client, qint64 write, CancelToken token);

    // The busy retry of the language.
    void startLanguageRetry(const QString& language, const HubClient& client);
    static QCoro::Task<> retryLanguageOf(QPointer<MacVoiceSettingsModel> model, QString language, HubClient client,
                                         CancelToken token);
    QCoro::Task<> retryLanguage(QString language, HubClient client, CancelToken token);
    bool shouldRetryLanguage(const QString& language, const Pairing& pairing, const CancelToken& token) const;
    void endRetry(const CancelToken& token);
    void finishRetriedWrite(const Pairing& pairing, qint64 write);

    // Single-field commits.
    QCoro::Task<> commitSelection(QString selection, Field field, std::function<bool()> prepare, Write write,
                                  CancelToken token);

    // Previews.
    static QCoro::Task<> playPreviewOf(QPointer<MacVoiceSettingsModel> model, MacVoiceCatalog::Voice voice,
                                       HubClient client, CancelToken token);
    QCoro::Task<> playPreview(MacVoiceCatalog::Voice voice, HubClient client, CancelToken token);
    bool keepsPreviewOf(const MacVoiceCatalog::Voice& voice, const HubClient& client, const CancelToken& token) const;
    QCoro::Task<> failPreview(std::exception_ptr error, MacVoiceCatalog::Voice voice, HubClient client,
                              CancelToken token);
    void previewEnded(quint64 player, bool successfully);

    MacHubModel* const m_hub;
    Services m_services;

    QList<FieldIssue> m_issues;
    QHash<Field, QString> m_rejectedSelections;
    qint64 m_issueVersion = 0;
    QMap<QString, QString> m_agents;
    std::optional<QString> m_defaultEdit;
    QMap<QString, QString> m_agentEdits;
    std::optional<QString> m_languageEdit;
    std::optional<MacSummaryDraft> m_summaryDraft;
    bool m_saving = false;
    std::optional<Field> m_savingField;
    bool m_unavailable = false;
    bool m_writeDenied = false;
    std::optional<QString> m_previewID;
    std::optional<QString> m_previewIssueID;
    bool m_languageCoolingDown = false;

    bool m_settingsVisible = true;
    std::optional<Pairing> m_paired;
    std::optional<QString> m_originsLoaded;
    std::unique_ptr<PlayableSample> m_preview;
    quint64 m_previewPlayer = 0;  // the number of the player in m_preview; each new one counts up
    std::optional<AsyncTask> m_previewTask;
    std::optional<AsyncTask> m_cooldown;
    qint64 m_loadID = 0;
    qint64 m_writeID = 0;
    // The write whose token the hub refused: the hub model checks the refusal before it forgets the
    // pairing, and that write goes no further meanwhile.
    std::optional<qint64> m_refusedWrite;
    std::unique_ptr<MacVoiceAgentRows> m_rowSorter;  // keeps collation keys across calls
};

size_t qHash(const MacVoiceSettingsModel::Field& field, size_t seed = 0) noexcept;
