#include "speech/MacOnDeviceRecognition.h"

#include "platform/UserDefaults.h"
#include "support/FakeSpeechRecognizer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class MacOnDeviceRecognitionTest : public ::testing::Test {
protected:
    MacOnDeviceRecognition makeRecognition()
    {
        return MacOnDeviceRecognition(
            defaults, [this]() -> std::shared_ptr<SpeechRecognizer> { return modelInstalled ? recognizer : nullptr; });
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    bool modelInstalled = true;
};

TEST_F(MacOnDeviceRecognitionTest, nothingIsRecognisedBeforeTheUserAllowsIt)
{
    MacOnDeviceRecognition recognition = makeRecognition();
    EXPECT_FALSE(recognition.isAuthorized());
    EXPECT_EQ(recognition.makeOnDeviceRecognizer(QLocale(QLocale::English)), nullptr);

    EXPECT_TRUE(recognition.requestAuthorization());
    EXPECT_EQ(defaults.boolValue(MacOnDeviceRecognition::ConsentKey).valueOr(false), true);
    EXPECT_EQ(recognition.makeOnDeviceRecognizer(QLocale(QLocale::English, QLocale::UnitedKingdom)), recognizer);
    // Another run reads the stored consent.
    EXPECT_TRUE(makeRecognition().isAuthorized());
}

TEST_F(MacOnDeviceRecognitionTest, onlyEnglishIsRecognised)
{
    defaults.setBool(MacOnDeviceRecognition::ConsentKey, true);
    const MacOnDeviceRecognition recognition = makeRecognition();
    for (const QLocale::Language language : {QLocale::Spanish, QLocale::Japanese, QLocale::Chinese, QLocale::French})
        EXPECT_EQ(recognition.makeOnDeviceRecognizer(QLocale(language)), nullptr)
            << QLocale::languageToString(language).toStdString();
    // A desktop without a language of its own (LANG=C) speaks English.
    for (const QLocale::Language language : {QLocale::English, QLocale::C})
        EXPECT_NE(recognition.makeOnDeviceRecognizer(QLocale(language)), nullptr)
            << QLocale::languageToString(language).toStdString();
}

TEST_F(MacOnDeviceRecognitionTest, withoutTheModelConsentIsNotGranted)
{
    modelInstalled = false;
    MacOnDeviceRecognition recognition = makeRecognition();
    EXPECT_FALSE(recognition.requestAuthorization());
    EXPECT_FALSE(recognition.isAuthorized());
    EXPECT_EQ(recognition.makeOnDeviceRecognizer(QLocale(QLocale::English)), nullptr);
}

}  // namespace
