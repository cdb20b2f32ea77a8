#pragma once

#include "content/MacStagedPhoto.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class DictationPressButton;
class MacButton;
class MacFieldFrame;
class MacGrowingTextEdit;
class MacSendModePicker;
class MacStagedPhotoStrip;
class MacThreadModel;
class QVBoxLayout;

// The desktop's file chooser for photos to attach: several image files, no folders, with the
// accept button "Attach". The chosen files in the chooser's order; none when it was cancelled.
QList<QUrl> chooseAttachableImageFiles(QWidget* parent);

struct MacThreadComposerHooks {
    // Runs the attach chooser, modally.
    std::function<QList<QUrl>(QWidget* parent)> chooseImageFiles = &chooseAttachableImageFiles;
};

// The bottom of an open thread, where the user writes to the agent: a hairline, then the
// read-only notice of a thread that takes no messages, the send-mode segments while the running
// turn offers more than queueing, the staged photos, and the input row (attach, dictation, the
// text field bound to the model's draft, send). It keeps no state of its own: everything it shows
// is the thread model's, redrawn in place whenever the model changes, and every control calls the
// model. Controls that cannot act are disabled, never hidden. Sending on Ctrl+Return is the
// panel's, not the composer's. The model is observed, never owned.
class MacThreadComposer final : public QWidget {
    Q_OBJECT

public:
    using Hooks = MacThreadComposerHooks;

    explicit MacThreadComposer(MacThreadModel* model, QWidget* parent = nullptr);

    void install(Hooks hooks);

    MacGrowingTextEdit* field() const { return m_field; }
    MacFieldFrame* inputRow() const { return m_inputRow; }
    QWidget* readOnlyNotice() const { return m_notice; }
    MacSendModePicker* modePicker() const { return m_picker; }
    MacStagedPhotoStrip* photoStrip() const { return m_strip; }
    MacButton* attachButton() const { return m_attach; }
    MacButton* dictationButton() const;
    MacButton* sendButton() const { return m_send; }

    // The attach button's action: the chooser, run while the panel is held open, then the chosen
    // files staged by the model and the panel raised.
    void attach();

    // The send button's help, naming the panel's shortcut as this desktop writes it.
    static QString sendHelp();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeNotice();
    QWidget* makeInputRow();
    void refresh();
    void refreshDictation();
    void refreshField();
    void syncDraft();

    QPointer<MacThreadModel> m_model;
    Hooks m_hooks;
    QWidget* m_notice;
    MacSendModePicker* m_picker;
    MacStagedPhotoStrip* m_strip;
    MacFieldFrame* m_inputRow = nullptr;
    MacButton* m_attach = nullptr;
    DictationPressButton* m_dictation = nullptr;
    MacGrowingTextEdit* m_field = nullptr;
    MacButton* m_send = nullptr;
    QList<MacStagedPhoto> m_shownPhotos;
    // The dictation button's look as last set: recording, and whether the thread takes replies.
    std::optional<std::pair<bool, bool>> m_dictationLook;
    bool m_syncingDraft = false;
    QColor m_hairline;
};
