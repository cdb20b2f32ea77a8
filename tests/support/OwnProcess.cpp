#include "support/OwnProcess.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Longer than any single audio test takes, short of the suite's own time-outs.
constexpr int ChildLimitMs = 240'000;

}  // namespace

bool handedToOwnProcess()
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() == 1 && GTEST_FLAG_GET(repeat) == 1)
        return false;  // nothing else runs here
    const ::testing::TestInfo& test = *unit.current_test_info();
    const QString name = QString::fromUtf8(test.test_suite_name()) + u'.' + QString::fromUtf8(test.name());
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter="_s + name});
    if (!child.waitForFinished(ChildLimitMs)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << name.toStdString() << " did not end in its own process:\n"
                      << child.readAll().toStdString();
        return true;
    }
    const QByteArray output = child.readAll();
    const bool ran = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (ran && output.contains("[  SKIPPED ] 1 test"))
        [&output] { GTEST_SKIP() << output.toStdString(); }();
    else if (!ran || !output.contains("[  PASSED  ] 1 test."))
        ADD_FAILURE() << name.toStdString() << " failed in its own process:\n" << output.toStdString();
    return true;
}
