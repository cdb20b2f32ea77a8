#include "platform/PsiMemoryPressureSource.h"

#include "support/ManualClock.h"
#include "support/TaskRunner.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

void writePressure(const QString& path, const QByteArray& someLine)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(someLine + "\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=7\n");
}

}  // namespace

TEST(PsiMemoryPressureSource, readsTheTenSecondShareOfStalledTime)
{
    using Source = PsiMemoryPressureSource;
    EXPECT_EQ(Source::someAverage10("some avg10=12.50 avg60=3.00 avg300=1.00 total=99\nfull avg10=1.00"), 12.5);
    EXPECT_EQ(Source::someAverage10("some avg10=0.00 avg60=0.00 avg300=0.00 total=0"), 0.0);
    EXPECT_EQ(Source::someAverage10("full avg10=12.50 avg60=3.00"), std::nullopt);
    EXPECT_EQ(Source::someAverage10("some avg10=x avg60=3.00"), std::nullopt);
    EXPECT_EQ(Source::someAverage10(""), std::nullopt);
}

TEST(PsiMemoryPressureSource, pollingReportsEachReadingAtOrAboveTheThreshold)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"memory"_s);
    writePressure(path, "some avg10=0.00 avg60=0.00 avg300=0.00 total=1");
    ManualClock clock;
    PsiMemoryPressureSource source(path, false, clock);
    EXPECT_EQ(source.mode(), PsiMemoryPressureSource::Mode::poll);
    QSignalSpy pressure(&source, &MemoryPressureSource::pressure);

    runTask(clock.advance(PsiMemoryPressureSource::PollInterval));
    EXPECT_EQ(pressure.count(), 0);
    writePressure(path, "some avg10=7.49 avg60=0.00 avg300=0.00 total=1");
    runTask(clock.advance(PsiMemoryPressureSource::PollInterval));
    EXPECT_EQ(pressure.count(), 0) << "below the threshold";
    writePressure(path, "some avg10=7.50 avg60=0.00 avg300=0.00 total=1");
    runTask(clock.advance(PsiMemoryPressureSource::PollInterval - 1s));
    EXPECT_EQ(pressure.count(), 0) << "read only every interval";
    runTask(clock.advance(1s));
    EXPECT_EQ(pressure.count(), 1);
    runTask(clock.advance(PsiMemoryPressureSource::PollInterval));
    EXPECT_EQ(pressure.count(), 2) << "again while it stays short";
}

TEST(PsiMemoryPressureSource, withoutTheFileItNeverReports)
{
    QTemporaryDir folder;
    ManualClock clock;
    const PsiMemoryPressureSource source(folder.filePath(u"missing"_s), true, clock);
    EXPECT_EQ(source.mode(), PsiMemoryPressureSource::Mode::none);
    EXPECT_EQ(clock.sleeping(), 0);
}

TEST(PsiMemoryPressureSource, armsAKernelTriggerWhereTheSystemAllowsOne)
{
    const QByteArray path = PsiMemoryPressureSource::DefaultPath.toLocal8Bit();
    if (::access(path.constData(), W_OK) != 0)
        GTEST_SKIP() << "this kernel offers no pressure triggers to this user";
    ManualClock clock;
    const PsiMemoryPressureSource source(clock);
    // Kernels before 6.4 refuse unprivileged triggers; the source then polls instead.
    EXPECT_NE(source.mode(), PsiMemoryPressureSource::Mode::none);
    if (source.mode() == PsiMemoryPressureSource::Mode::trigger) {
        EXPECT_EQ(clock.sleeping(), 0) << "a trigger needs no polling";
    }
}
