/*
 * Clicks the real copy buttons of a code block and of the lightbox, then reads the selection from
 * the X server as a foreign client would, not through Qt's own clipboard. That covers the formats
 * offered and the encoding as well as the content. On other platforms both tests are skipped.
 */
#include "contentviews/MacCopyButton.h"
#include "contentviews/MacMarkdownCodeBlock.h"
#include "contentviews/MacThreadLightboxOverlay.h"
#include "contentviews/MacThreadMarkdownView.h"
#include "support/X11SelectionReader.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == u"xcb";
}

}  // namespace

// What the copy buttons put on the clipboard, as another application on the desktop reads it.
TEST(ContentClipboard, aCopiedCodeBlockReachesOtherApplicationsAsItsExactText)
{
    if (!onX11())
        GTEST_SKIP() << "needs the headless desktop's X server (ContentClipboardOnXcb)";
    // Has quotation marks, a backslash, a percent sign, a tab and a letter outside ASCII, which
    // escaping or a wrong encoding would change. The fence's last line feed is not part of the
    // code.
    const QString code = u"printf '%s\\n' \"héllo\"\n\tcd /tmp && ls | wc -l"_s;
    MacThreadMarkdownView view({u"```sh\n"_s + code + u"\n```"_s, Qt::black, false, 12.8});
    view.resize(360, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The fence is the whole message, so the first block view has to be the code block.
    auto* block = qobject_cast<MacMarkdownCodeBlock*>(view.blockViews().constFirst());
    ASSERT_NE(block, nullptr);
    block->copyButton()->click();
    const std::optional<QByteArray> copied = readX11Selection("CLIPBOARD", "UTF8_STRING");
    ASSERT_TRUE(copied);
    EXPECT_EQ(QString::fromUtf8(*copied), code);
}

TEST(ContentClipboard, aCopiedLightboxImageReachesOtherApplicationsAsTheImageItself)
{
    if (!onX11())
        GTEST_SKIP() << "needs the headless desktop's X server (ContentClipboardOnXcb)";
    QImage image(64, 48, QImage::Format_ARGB32);
    // The factors keep the colours below 256, at most 63 * 4 = 252 and 47 * 5 = 235, and give each
    // pixel a colour of its own, so a shifted or scaled copy cannot compare equal.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, 120));
    MacThreadLightboxOverlay lightbox({QUuid::createUuid(), image, u"pattern.png"_s});
    lightbox.resize(420, 560);
    lightbox.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lightbox));
    lightbox.copyButton()->click();
    const std::optional<QByteArray> png = readX11Selection("CLIPBOARD", "image/png");
    ASSERT_TRUE(png);
    // QImage's comparison also looks at the format, and the PNG reader chooses its own.
    const QImage pasted = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(pasted, image);
}
