/*
 * Checks that microphone changes are announced once each, and only while a screen reader runs. A
 * fake status switches the reader on and off, and a signal spy collects the announced texts. The
 * announcer keeps the last state even when silent, so the order of calls decides what is said
 * later.
 */
#include "shell/MacMicrophoneAnnouncer.h"

#include "support/FakeScreenReaderStatus.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList texts(const QSignalSpy& spy)
{
    QStringList result;
    // Each spy entry holds the arguments of one emission; the text is the first.
    for (const QList<QVariant>& arguments : spy)
        result.append(arguments.first().toString());
    return result;
}

}  // namespace

TEST(MacMicrophoneAnnouncer, announcesEachChangeOnceWhileAScreenReaderRuns)
{
    FakeScreenReaderStatus screenReader;
    MacMicrophoneAnnouncer announcer(screenReader);
    QSignalSpy announced(&announcer, &MacMicrophoneAnnouncer::announced);
    screenReader.setRunning(true);
    announcer.announceMicrophone(true);
    announcer.announceMicrophone(true);
    announcer.announceMicrophone(false);
    EXPECT_EQ(texts(announced), (QStringList{u"Microphone open"_s, u"Microphone closed"_s}));
}

TEST(MacMicrophoneAnnouncer, withoutAScreenReaderItRemembersButSaysNothing)
{
    FakeScreenReaderStatus screenReader;
    MacMicrophoneAnnouncer announcer(screenReader);
    QSignalSpy announced(&announcer, &MacMicrophoneAnnouncer::announced);
    EXPECT_FALSE(announcer.announcedMic());
    announcer.announceMicrophone(false);
    EXPECT_EQ(announced.count(), 0) << "closed was the state already";
    // Silent, but remembered: the reader started afterwards hears nothing about a state already
    // taken, only the next change.
    announcer.announceMicrophone(true);
    EXPECT_TRUE(announcer.announcedMic());
    screenReader.setRunning(true);
    announcer.announceMicrophone(true);
    EXPECT_EQ(announced.count(), 0) << "the state was already decided";
    announcer.announceMicrophone(false);
    EXPECT_EQ(texts(announced), QStringList{u"Microphone closed"_s});
}
