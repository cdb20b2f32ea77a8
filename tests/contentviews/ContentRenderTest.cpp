/*
 * Renders message, image and lightbox views to pictures that are saved for viewing. For messages
 * and images it also checks that a view built in one colour scheme and switched to the other looks
 * just like one built in the second from the start, which catches colours kept from before. The
 * picture functions follow one order: build in the first scheme, show, let the content settle,
 * switch, process events and take the picture.
 */
#include "ContentViewsHarness.h"

#include "contentviews/MacThreadAttachmentImageView.h"
#include "contentviews/MacThreadLightboxOverlay.h"
#include "contentviews/MacThreadMarkdownView.h"
#include "contentviews/detail/AttachmentImageButton.h"
#include "support/PhotoSamples.h"
#include "support/TestHub.h"
#include "support/WaitUntil.h"
#include "support/RenderScene.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLinearGradient>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A message in a bubble, built in one scheme and shown in another, as a running panel does when
// the desktop changes its appearance.
QImage markdownPicture(bool user, ColourScheme builtIn, ColourScheme shown)
{
    MessageBubble bubble(user);
    bubble.provideScheme(builtIn);
    // The view must be laid out and painted once in the first scheme, or there would be no old
    // colours for the switch to leave behind.
    auto* view = bubble.hold(new MacThreadMarkdownView({EveryBlockKind, bubble.textColour(), user, 12.8}));
    bubble.show();
    QCoreApplication::processEvents();
    bubble.provideScheme(shown);
    // The text colour is an input of the view and is read from the bubble, so it has to be passed
    // again after the bubble has its new scheme.
    view->setInputs({EveryBlockKind, bubble.textColour(), user, 12.8});
    QCoreApplication::processEvents();
    return bubble.picture();
}

}  // namespace

TEST(ContentRender, messageWithEveryBlockKindInBothBubblesAndSchemes)
{
    for (const bool user : {false, true}) {
        for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
            const QString name = u"markdown-"_s + (user ? u"user-"_s : u"agent-"_s) + (scheme == ColourScheme::dark ? u"dark"_s : u"light"_s);
            SCOPED_TRACE(name.toStdString());
            const QImage switched = markdownPicture(user, otherScheme(scheme), scheme);
            // Saved before the comparison, so the picture is there to look at when that fails.
            EXPECT_TRUE(switched.save(renderFolder(u"contentviews"_s) + u'/' + name + u".png"_s));
            // The reference is built and shown in the same scheme, so its switch changes nothing.
            EXPECT_TRUE(sameAsBuiltInScheme(switched, markdownPicture(user, scheme, scheme), u"contentviews"_s, name));
        }
    }
}

namespace {

// A long message as it first shows and after "Show more", in a bubble built in one scheme and
// shown in another; above the second picture, the first.
QImage longMessagePicture(const QString& text, bool user, ColourScheme builtIn, ColourScheme shown)
{
    MessageBubble bubble(user);
    bubble.provideScheme(builtIn);
    auto* view = bubble.hold(new MacThreadMarkdownView({text, bubble.textColour(), user, 12.8}));
    bubble.show();
    // A long text is prepared apart from the call that sets it, so the first picture has to wait
    // until that is done.
    EXPECT_TRUE(waitUntil([&] { return !view->isPreparing(); }));
    bubble.provideScheme(shown);
    view->setInputs({text, bubble.textColour(), user, 12.8});
    QCoreApplication::processEvents();
    // Taken before showMore, which changes the same view for good.
    const QImage first = bubble.picture();
    view->showMore();
    QCoreApplication::processEvents();
    const QImage more = bubble.picture();
    // Image sizes are in device pixels, while the painter below works in logical ones. The width
    // is the larger of the two, as the bubble may change its width when more is shown.
    QImage both(QSize(std::max(first.width(), more.width()), first.height() + more.height()), first.format());
    // Must be set before the painter starts, so that both pictures keep their scale. With a ratio
    // of 2, a first picture 400 pixels high puts the second at y = 200.
    both.setDevicePixelRatio(first.devicePixelRatio());
    // A new QImage holds undefined pixels, which would show beside the narrower picture and upset
    // the comparison.
    both.fill(Qt::transparent);
    QPainter painter(&both);
    painter.drawImage(QPointF(0, 0), first);
    painter.drawImage(QPointF(0, first.height() / first.devicePixelRatio()), more);
    return both;
}

}  // namespace

TEST(ContentRender, hostileMessagesShowAPortionAndTheRestOnRequest)
{
    // One case for each way a message gets long: a single endless code line, many table rows and
    // many short blocks. The last goes in a user's bubble, so both kinds of bubble are covered.
    const struct {
        const char* name;
        QString text;
        bool user;
    } cases[] = {
        {"code-line", u"```json\n"_s + numbered(u"{\"key%1\": [1, 2, \"v\"]}, "_s, 4'000) + u"\n```"_s, false},
        {"table-rows", u"| Row | Name | State |\n|---|---|---|\n"_s + numbered(u"| %1 | **item** `%1` | done |\n"_s, 2'000), false},
        {"paragraphs", numbered(u"Paragraph %1 says *something* short.\n\n"_s, 2'501), true},
    };
    for (const auto& c : cases) {
        for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
            const QString name = u"markdown-long-"_s + QString::fromLatin1(c.name) + u'-'
                + (scheme == ColourScheme::dark ? u"dark"_s : u"light"_s);
            SCOPED_TRACE(name.toStdString());
            const QImage switched = longMessagePicture(c.text, c.user, otherScheme(scheme), scheme);
            EXPECT_TRUE(switched.save(renderFolder(u"contentviews"_s) + u'/' + name + u".png"_s));
            EXPECT_TRUE(sameAsBuiltInScheme(switched, longMessagePicture(c.text, c.user, scheme, scheme),
                                            u"contentviews"_s, name));
        }
    }
}

namespace {

// Drawn in fractions of the size, so it looks alike at any scale. At 520 by 300 the ellipse starts
// at 182, 90 and measures 156 by 120. The gradient and the off-centre colours make a flipped or
// cropped image easy to see.
QImage filledImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(0x2B, 0x5F, 0xD9));
    sky.setColorAt(1, QColor(0xF2, 0x8C, 0x38));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(size.width() * 0.35, size.height() * 0.3, size.width() * 0.3, size.height() * 0.4));
    return image;
}

// Has a name but no source yet; the caller adds bytes or an asset to choose the state.
ThreadContentBlock renderBlock(const QString& name)
{
    ThreadContentBlock block;
    block.type = u"image"_s;
    block.name = name;
    return block;
}

}  // namespace

namespace {

// One image view in each state in a bubble, built in one scheme and shown in another: the image
// (with the pointer over it), loading, failed and idle.
QImage imageStatesPicture(const HubClient& client, bool user, ColourScheme builtIn, ColourScheme shown)
{
    // Each picture gets a new cache, so an image loaded for one cannot spare the next its loading
    // state. It is declared before the bubble and so outlives the views that are given it.
    MacThreadAttachmentCache cache(1);
    MessageBubble bubble(user);
    bubble.provideScheme(builtIn);
    // The progress glyph stands still, so that two pictures can be compared.
    MacEnvironment::write<MacLowResourceKey>(&bubble, true);
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    // The client is optional because it helps decide the state: with one, an asset can be fetched
    // and stays loading; without one, it fails.
    const auto add = [&](ThreadContentBlock block, std::optional<HubClient> with) {
        auto* view = new MacThreadAttachmentImageView(cache, {std::move(block), u"m1"_s, u"t1"_s, 1, std::move(with), user});
        stack->addWidget(view);
        return view;
    };
    ThreadContentBlock shownBlock = renderBlock(u"sunset.png"_s);
    // The bytes travel in the block itself as base64, so this image shows without a client.
    shownBlock.bytes = QString::fromLatin1(encodedImage(filledImage({520, 300}), "png").toBase64());
    ThreadContentBlock loading = renderBlock(u"loading-screenshot.png"_s);
    loading.asset = u"slow"_s;
    ThreadContentBlock failed = renderBlock(u"missing-diagram.png"_s);
    failed.asset = u"gone"_s;
    // Has neither bytes nor an asset, so there is nothing to load and the view stays idle.
    ThreadContentBlock idle;
    idle.type = u"image"_s;
    idle.alt = u"a photo without a source"_s;
    auto* image = add(shownBlock, std::nullopt);
    auto* fetching = add(loading, client);
    add(failed, std::nullopt);
    add(idle, std::nullopt);
    bubble.hold(column);
    bubble.show();
    // Both views must have reached their state: the image decoded and the request under way. A
    // picture taken earlier would depend on timing.
    EXPECT_TRUE(waitUntil([&] { return !image->image().isNull() && fetching->isLoading(); }));
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    // Sent by hand so that the hover look does not depend on where the real pointer is. It comes
    // before the switch, so the hovered colours have to follow the scheme too.
    QApplication::sendEvent(image->imageButton(), &enter);
    bubble.provideScheme(shown);
    QCoreApplication::processEvents();
    return bubble.picture();
}

}  // namespace

TEST(ContentRender, attachmentImageInEachStateInBothBubblesAndSchemes)
{
    TestHub hub;
    // The reply is held back, which keeps the loading state in place for as long as the pictures
    // need it.
    hub.on("GET", u"/v1/assets/slow"_s).reply(HubReply::status(200).body("late", "image/png").held());
    const HubClient client(Pairing(hub.baseUrl().toString(), u"token-1"_s));
    for (const bool user : {false, true}) {
        for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
            const QString name = u"image-states-"_s + (user ? u"user-"_s : u"agent-"_s)
                + (scheme == ColourScheme::dark ? u"dark"_s : u"light"_s);
            SCOPED_TRACE(name.toStdString());
            const QImage switched = imageStatesPicture(client, user, otherScheme(scheme), scheme);
            EXPECT_TRUE(switched.save(renderFolder(u"contentviews"_s) + u'/' + name + u".png"_s));
            EXPECT_TRUE(sameAsBuiltInScheme(switched, imageStatesPicture(client, user, scheme, scheme),
                                            u"contentviews"_s, name));
        }
    }
    // Lets the held requests finish once the last picture is taken.
    hub.releaseHeld();
}

TEST(ContentRender, lightboxAt100And400Percent)
{
    // Six presses are what brings the view from 100 to 400 percent.
    for (const int presses : {0, 6}) {
        // The overlay is a child of the page though both are on the stack. Declared second, it is
        // destroyed first and leaves its parent; the other way round the page would delete it and
        // it would be destroyed twice.
        MessageBubble page(false, 420);
        page.resize(420, 560);
        MacThreadLightboxOverlay overlay({QUuid::createUuid(), filledImage({1200, 800}), u"sunset-over-the-harbour-at-dusk-from-the-north-pier.png"_s},
                                         &page);
        // The overlay is sized by hand to cover the page.
        overlay.resize(page.size());
        page.show();
        for (int i = 0; i < presses; ++i)
            overlay.zoomIn();
        QCoreApplication::processEvents();
        // Twice the page's size at a ratio of 2: 840 by 1,120 pixels for a page of 420 by 560. The
        // ratio must be set before rendering, or the page would fill only a quarter of the
        // picture.
        QImage picture(page.size() * 2, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(2);
        page.render(&picture);
        const QString name = presses ? u"lightbox-400"_s : u"lightbox-100"_s;
        EXPECT_TRUE(picture.save(renderFolder(u"contentviews"_s) + u'/' + name + u".png"_s));
    }
}
