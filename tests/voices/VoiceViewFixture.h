#pragma once

#include "VoiceSettingsFixture.h"

#include "design/MacEnvironment.h"
#include "design/MacPicker.h"
#include "platform/UserDefaults.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "speech/MacLocalSTTManager.h"
#include "speech/MacOnDeviceRecognition.h"
#include "speech/MacVoiceInputPrefs.h"
#include "speech/MacWhisperModelStore.h"
#include "support/FakeSpeechRecognizer.h"
#include "support/FakeWhisperBackend.h"
#include "support/WaitUntil.h"
#include "voices/MacDisclosureHeader.h"
#include "voices/MacVoiceInputServices.h"
#include "voices/MacVoiceSettingsSection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

// The voice settings views over the real models: a hub model paired with the local test hub, the
// voice settings on it, and this computer's voice-input objects with a model folder of their own
// whose downloads the test hub serves. `host` provides the voice-input objects and a panel state,
// as the panel does, and holds the section under test.
class VoiceViewFixture : public VoiceSettingsFixture {
protected:
    using Kind = MacVoiceInputPrefs::WhisperModelKind;

    VoiceViewFixture()
    {
        host.resize(440, 1400);
        auto* layout = new QVBoxLayout(&host);
        layout->setAlignment(Qt::AlignTop);
        MacEnvironment::write<MacVoiceInputKey>(&host, {&prefs, &modelStore, &stt, &recognition});
        MacEnvironment::write<MacPanelStateKey>(&host, QPointer(&panel));
    }

    // A section on the settings, shown in the host with its disclosure as asked.
    MacVoiceSettingsSection& showSection(MacVoiceSettingsModel& voiceSettings, bool open = true)
    {
        voicesOpen.setOpen(open);
        section = new MacVoiceSettingsSection(&voiceSettings, model.get(), &voicesOpen, &agentsOpen);
        host.layout()->addWidget(section);
        host.show();
        settleLayout();
        return *section;
    }

    static void settleLayout()
    {
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
    }

    template <typename Widget = QWidget>
    Widget* find(const QString& name) const
    {
        return host.findChild<Widget*>(name);
    }
    bool shows(const QString& name) const
    {
        const QWidget* widget = find(name);
        return widget && widget->isVisible();
    }
    // Picks the item carrying `value` as a user does, so the picker reports it.
    static void choose(QComboBox* picker, const QVariant& value)
    {
        const int index = picker->findData(value);
        ASSERT_GE(index, 0) << "no item carries " << value.toString().toStdString();
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    }
    static QStringList itemTexts(const QComboBox* picker)
    {
        QStringList texts;
        for (int index = 0; index < picker->count(); ++index)
            texts.append(picker->itemText(index));
        return texts;
    }

    // The model file served for downloads, and the digest the store expects of each kind.
    MacWhisperModelStore::Options storeOptions()
    {
        return {models.path(), [this](Kind) {
                    return MacModelExpectation{modelBytes.size(), QString::fromLatin1(QCryptographicHash::hash(
                                                                      modelBytes, QCryptographicHash::Sha256).toHex())};
                }};
    }
    static UserDefaults& servedBy(UserDefaults& given, const TestHub& server)
    {
        given.setString(MacVoiceInputPrefs::ModelDownloadBaseURLKey, server.url(QStringLiteral("/models/")).toString());
        return given;
    }

    QByteArray modelBytes = QByteArray(300'000, 'w');
    QTemporaryDir models;
    MacVoiceInputPrefs prefs{servedBy(defaults, hub)};
    MacWhisperModelStore modelStore{prefs, storeOptions()};
    std::shared_ptr<FakeWhisperBackend> backend = std::make_shared<FakeWhisperBackend>();
    MacLocalSTTManager stt{{&prefs, &modelStore, backend, &clock, &clock, nullptr}};
    MacOnDeviceRecognition recognition{defaults, [] { return std::make_shared<FakeSpeechRecognizer>(); }};
    MacPanelState panel{MacPanelPage::settings, clock, clock};
    MacDisclosureFlag voicesOpen;
    MacDisclosureFlag agentsOpen;
    QWidget host;
    QPointer<MacVoiceSettingsSection> section;
};
