/*
 * Asks the hub for a phone pairing link and shows the outcome in one of four stacked views:
 * loading, a QR code, an offer to enable HTTPS, or a message. A button changes m_request and calls
 * load, which cancels the running task, goes back to loading and starts runLoad. The reply passes
 * through stateFromResponse to setState, which stores it, redraws and emits stateChanged. The
 * widgets hold no state of their own: refresh fills them from m_state and m_copied, so a change to
 * either must be followed by refresh.
 */
#include "settings/MacPairPhonePage.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacPanelFooter.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacProgressGlyph.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacTextLabel.h"
#include "design/MacUIScale.h"
#include "home/MacPageBody.h"
#include "hub/DisplayText.h"
#include "hub/HubClient.h"
#include "hub/JsonReader.h"
#include "live/MacHubModel.h"
#include "platform/Pasteboard.h"
#include "platform/StringTable.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>

#include <qrencode.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal CodeSide = 196;
// White border between the square's edge and the modules, multiplied by the UI scale when
// painting. qrImage adds no margin, so this is the quiet zone a scanner needs around the code.
constexpr qreal CodePadding = 20;
constexpr qreal CodeRadius = 12;
constexpr int ColumnSpacing = 8;

MacTextLabel* bodyText(const QString& text, const MacPaletteColour& colour = MacPalette::ink)
{
    auto* label = new MacTextLabel(text, MacTextLabel::Font::headline, colour);
    label->wrapping();
    return label;
}

// A column whose controls and pictures keep their own width at `alignment`; texts and groups take
// the whole width, so that texts wrap at it, and the column keeps to the top of its page.
QWidget* column(int spacing, std::initializer_list<QWidget*> children, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children) {
        // Labels, and widgets with a layout, get an empty alignment and so the whole width.
        // Buttons are excluded even if they have a layout inside, and the QR code has no layout,
        // so both keep their own width at `alignment`.
        const bool fills = qobject_cast<QLabel*>(child) || (child->layout() && !qobject_cast<QAbstractButton*>(child));
        layout->addWidget(child, 0, fills ? Qt::Alignment() : alignment);
    }
    layout->addStretch(1);
    return widget;
}

// Lays its children side by side while they fit the width, else stacks them.
class FittingRow final : public QWidget {
public:
    explicit FittingRow(std::initializer_list<QWidget*> children)
        : m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(ColumnSpacing);
        for (QWidget* child : children)
            m_layout->addWidget(child, 0, Qt::AlignHCenter);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Size hints plus the gaps between them: hints of 120 and 150 need 120 + 150 + 8 = 278, so
        // a width of 278 keeps the row and 277 stacks it.
        int needed = m_layout->spacing() * (m_layout->count() - 1);
        for (int i = 0; i < m_layout->count(); ++i)
            needed += m_layout->itemAt(i)->widget()->sizeHint().width();
        m_layout->setDirection(width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        QWidget::resizeEvent(event);
    }

private:
    QBoxLayout* m_layout;
};

}  // namespace

// The QR code on its white rounded square, enlarged without smoothing. Read by accessibility as an
// image with a fixed label: the link it holds must not reach the accessibility tree.
class PairPhoneQRCode final : public QWidget {
public:
    PairPhoneQRCode()
    {
        setObjectName(u"pair-phone-qr"_s);
        setAccessibleName(localized("iPhone pairing QR code"));
        // m_scale is stored along with the new side so that paintEvent pads by the same scale the
        // square was sized with.
        MacEnvironment::observe(this, [this] {
            m_scale = MacEnvironment::value<MacUIScaleKey>(this);
            const int side = qRound(scaledSize(CodeSide, m_scale));
            setFixedSize(side, side);
        });
    }

    // Takes one pixel per module, as qrImage makes it. With a null image paintEvent stops after
    // the white square.
    void setImage(const QImage& image)
    {
        m_image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), CodeRadius, CodeRadius);
        // Fixed white, not a palette colour: the dark modules need a light ground whatever the
        // appearance of the window.
        painter.fillPath(shape, Qt::white);
        if (m_image.isNull())
            return;
        const qreal padding = CodePadding * m_scale;
        const QRectF area = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
        // Whole device pixels per module keep every module the same size and the edges sharp.
        const qreal ratio = devicePixelRatioF();
        const int modules = m_image.width();
        // Rounded down so that the code fits. At scale 1 with a 196 point side the area is 196 - 2
        // * 20 = 156 points; at a ratio of 2, 33 modules get floor(312 / 33) = 9 device pixels
        // each. At least 1, so that a tiny area does not give an empty image.
        const int perModule = std::max(1, int(std::floor(std::min(area.width(), area.height()) * ratio / modules)));
        const QImage scaled = m_image.scaled(modules * perModule, modules * perModule, Qt::KeepAspectRatio,
                                             Qt::FastTransformation);
        // Back to logical units, in which the painter works: 33 * 9 = 297 device pixels are 148.5
        // points at a ratio of 2.
        const QSizeF shown = QSizeF(scaled.size()) / ratio;
        // Centring can land between device pixels. In the same example the centre is 98 and the
        // origin 98 - 74.25 = 23.75 points, which is device pixel 47.5; the rounding below moves
        // it to 48, or 24 points.
        const QPointF origin = area.center() - QPointF(shown.width() / 2, shown.height() / 2);
        // Antialiasing served the rounded corners only. The modules are drawn one image pixel to
        // one device pixel, and blending would soften their edges.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Snapped to device pixels so no module straddles two.
        const QPointF snapped(std::round(origin.x() * ratio) / ratio, std::round(origin.y() * ratio) / ratio);
        painter.drawImage(QRectF(snapped, shown), scaled);
    }

private:
    QImage m_image;
    qreal m_scale = 1;
};

// Matches exactly, including case. An empty or unknown text gives no action instead of falling
// back to mint.
std::optional<MacPairPhonePage::Request::Action> MacPairPhonePage::Request::actionFromRaw(QStringView raw)
{
    if (raw == u"mint")
        return Action::mint;
    if (raw == u"enable_https")
        return Action::enableHTTPS;
    return std::nullopt;
}

// The inverse of actionFromRaw. sendPairPhone posts this text as the `action` field, so changing
// it changes what the hub receives.
QString MacPairPhonePage::Request::rawValue(Action action)
{
    return action == Action::enableHTTPS ? u"enable_https"_s : u"mint"_s;
}

MacPairPhonePage::MacPairPhonePage(MacHubModel* hub, Pasteboard* pasteboard, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_pasteboard(pasteboard)
{
    setObjectName(u"pair-phone-page"_s);
    auto* body = new MacPageBody(true);
    auto* content = new QWidget;
    m_pages = new QStackedLayout(content);
    auto* progress = new QWidget;
    auto* progressRow = new QHBoxLayout(progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(ColumnSpacing);
    progressRow->addWidget(new MacProgressGlyph);
    progressRow->addWidget(new MacTextLabel(localized("Preparing phone pairing…"), MacTextLabel::Font::headline,
                                            MacPalette::inkSecondary));
    progressRow->addStretch(1);
    m_loading = progress;
    m_loading->setObjectName(u"pair-phone-loading"_s);
    m_pages->addWidget(m_loading);
    m_pages->addWidget(m_ready = makeReady());
    m_pages->addWidget(m_enable = makeEnable());
    m_pages->addWidget(m_unavailable = makeUnavailable());
    body->addSection(content);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(body, 1);
    stack->addWidget(makeFooter());

    // The page is left, not reloaded, on this signal: the link on show was requested under the
    // pairing that held before.
    if (m_hub)
        connect(m_hub, &MacHubModel::pairingGenerationChanged, this, &MacPairPhonePage::goBack);
    // Needs all the views built above, since it writes to their widgets. The load that follows
    // sends the default request, a mint with `replace` true.
    refresh();
    load();
}

MacPairPhonePage::~MacPairPhonePage()
{
    // Tells a load still waiting for the hub to stop; runLoad checks the token and its QPointer
    // before it touches the page again.
    m_load.cancel();
}

QWidget* MacPairPhonePage::makeReady()
{
    auto* steps = column(ColumnSpacing,
                         {bodyText(localized("1. Install Corvane on your iPhone from the App Store and keep Tailscale on.")),
                          bodyText(localized("2. Tap Scan pairing QR code on your iPhone and point your camera here."))});
    m_code = new PairPhoneQRCode;
    m_hubURL = new MacTextLabel(QString(), MacTextLabel::Font::callout, MacPalette::inkSecondary);
    m_hubURL->setObjectName(u"pair-phone-hub-url"_s);
    m_hubURL->sized(11, QFont::Normal).selectable();
    m_hubURL->setAlignment(Qt::AlignHCenter);
    m_copy = new MacButton(QString(), MacSecondaryButtonStyle());
    m_copy->setObjectName(u"pair-phone-copy"_s);
    // Reads the link at the click, not when the button is made, so it copies the one now on show.
    connect(m_copy, &QAbstractButton::clicked, this, [this] { copyLink(m_state.link); });
    auto* another = new MacButton(localized("Add another iPhone"), MacSecondaryButtonStyle());
    another->setObjectName(u"pair-phone-another"_s);
    another->setAccessibleName(another->text());
    connect(another, &QAbstractButton::clicked, this, [this] { newRequest(false); });
    auto* centred = column(ColumnSpacing, {m_code, m_hubURL, new FittingRow({m_copy, another})}, Qt::AlignHCenter);
    auto* ready = column(14, {steps, centred});
    static_cast<QVBoxLayout*>(ready->layout())->setAlignment(centred, Qt::Alignment());
    return ready;
}

QWidget* MacPairPhonePage::makeEnable()
{
    m_enableMessage = bodyText(QString());
    m_enableMessage->setObjectName(u"pair-phone-enable-message"_s);
    m_proposedURL = new MacTextLabel(QString(), MacTextLabel::Font::callout, MacPalette::inkSecondary);
    m_proposedURL->setObjectName(u"pair-phone-proposed-url"_s);
    m_proposedURL->wrapping();
    auto* enable = new MacButton(localized("Enable Phone Access"), MacPrimaryButtonStyle());
    enable->setObjectName(u"pair-phone-enable"_s);
    enable->setAccessibleName(enable->text());
    // Clicking starts a fresh load with the enableHTTPS action; its reply decides the next view,
    // which can be the QR code straight away.
    connect(enable, &QAbstractButton::clicked, this, [this] { newRequest(true); });
    return column(ColumnSpacing, {m_enableMessage, m_proposedURL, enable});
}

QWidget* MacPairPhonePage::makeUnavailable()
{
    m_unavailableMessage = bodyText(QString());
    m_unavailableMessage->setObjectName(u"pair-phone-unavailable-message"_s);
    auto* download = new MacButton(localized("Get Tailscale"), MacSecondaryButtonStyle());
    download->setObjectName(u"pair-phone-get-tailscale"_s);
    download->setAccessibleName(download->text());
    connect(download, &QAbstractButton::clicked, this, [] { QDesktopServices::openUrl(tailscaleDownloadURL()); });
    auto* again = new MacButton(localized("Try again"), MacPrimaryButtonStyle());
    again->setObjectName(u"pair-phone-try-again"_s);
    again->setAccessibleName(again->text());
    connect(again, &QAbstractButton::clicked, this, &MacPairPhonePage::retry);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ColumnSpacing);
    row->addWidget(download);
    row->addWidget(again);
    row->addStretch(1);
    return column(ColumnSpacing, {m_unavailableMessage, buttons});
}

QWidget* MacPairPhonePage::makeFooter()
{
    auto* footer = new MacPanelFooter;
    footer->contentLayout()->addStretch(1);
    auto* done = new MacButton(localized("Done"), MacSecondaryButtonStyle());
    done->setObjectName(u"pair-phone-done"_s);
    done->setAccessibleName(done->text());
    connect(done, &QAbstractButton::clicked, this, &MacPairPhonePage::goBack);
    footer->addWidget(done);
    return footer;
}

// Shown when no usable reply arrived: there is no client, or the request failed in some way.
// Compare hubFailedText, for a reply that came without a message of its own.
QString MacPairPhonePage::failedText()
{
    return localized("Couldn’t prepare iPhone pairing. Check that your hub is online and try again.");
}

QString MacPairPhonePage::hubFailedText()
{
    return localized("The hub couldn’t prepare iPhone pairing.");
}

QUrl MacPairPhonePage::tailscaleDownloadURL()
{
    return QUrl(u"https://tailscale.com/download"_s);
}

// The parameters are taken by value because a coroutine can outlive the caller's expression, and
// references to temporaries would dangle after the first suspension. Exceptions go on to the
// caller; runLoad turns them into failedText.
QCoro::Task<MacPairPhoneResponse> MacPairPhonePage::sendPairPhone(HubClient client, Request request, CancelToken token)
{
    const QJsonObject body{{u"action"_s, Request::rawValue(request.action)},
                           {u"replace"_s, request.replace},
                           {u"name"_s, u"iPhone"_s}};
    const HubHttpRequest http = client.makeRequest("POST", u"/v1/devices/pair-phone"_s, body);
    const bool isLong = request.action == Request::Action::enableHTTPS;
    const QByteArray reply = co_await client.send(http, isLong, token);
    co_return MacPairPhoneResponse::decode(JsonReader::parse(reply, "MacPairPhoneResponse"));
}

QImage MacPairPhonePage::qrImage(const QString& link)
{
    const QByteArray bytes = link.toUtf8();
    // The encoder reads a C string: a NUL would cut the link short.
    if (bytes.isEmpty() || bytes.contains('\0'))
        return QImage();
    // Version 0 lets the encoder pick the smallest symbol that holds the text, and the last
    // argument keeps upper and lower case apart, which a link needs. The encoder returns null when
    // the text does not fit. The unique_ptr frees the code on each way out.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code || code->width <= 0)
        return QImage();
    const int width = code->width;
    QImage image(width, width, QImage::Format_RGB32);
    for (int y = 0; y < width; ++y) {
        // Format_RGB32 stores one QRgb per pixel, so a scan line can be written as an array. The
        // encoder's data is row by row, one byte per module, and only the lowest bit says dark: in
        // a 21 wide code, x = 2 and y = 1 is byte 23.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = (code->data[y * width + x] & 1) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    return image;
}

// Adding an iPhone mints with `replace` false, unlike the page's first request; enabling HTTPS
// sends it true. The new id makes the request differ from the previous one even when the action is
// the same.
void MacPairPhonePage::newRequest(bool enable)
{
    m_request = enable ? Request{QUuid::createUuid(), Request::Action::enableHTTPS, true}
                       : Request{QUuid::createUuid(), Request::Action::mint, false};
    load();
}

void MacPairPhonePage::retry()
{
    // Keeps the action and `replace`, so after a failed attempt to enable HTTPS the button tries
    // that again and does not fall back to a mint.
    m_request = Request{QUuid::createUuid(), m_request.action, m_request.replace};
    load();
}

void MacPairPhonePage::copyLink(const QString& link)
{
    // False without a pasteboard, for an empty link or when the copy fails, so the button says
    // "Copied" only after a copy that succeeded. It stays so until the next copy or load.
    m_copied = m_pasteboard && !link.isEmpty() && m_pasteboard->copyConcealed(link, CopyLifetime);
    refresh();
    Q_EMIT stateChanged();
}

void MacPairPhonePage::load()
{
    // Cancelled first, so that a slower earlier reply cannot replace the result of this request:
    // runLoad drops it when it sees the cancelled token.
    m_load.cancel();
    // Cleared before setState, whose refresh takes the copy button's text from it. The empty state
    // also drops the old link.
    m_copied = false;
    setState(PairingState{});
    // The task gets a weak pointer and its own copy of the request, so neither the page's end nor
    // a later change of m_request affects what it reads.
    m_load = AsyncTask::startNow("phone pairing load", [page = QPointer(this), request = m_request](CancelToken token) {
        return runLoad(page, request, token);
    });
}

QCoro::Task<> MacPairPhonePage::runLoad(QPointer<MacPairPhonePage> page, Request request, CancelToken token)
{
    MacHubModel* hub = page->m_hub;
    const std::optional<HubClient> client = hub ? hub->client() : std::nullopt;
    if (!client) {
        // The values follow the member order of PairingState: kind, link, image, hubURL, response,
        // message. The four blanks belong to the other views.
        page->setState(PairingState{PairingState::Kind::unavailable, {}, {}, {}, {}, failedText()});
        co_return;
    }
    // Stays empty if the call throws, which is how the check after the catch recognises a failure.
    std::optional<MacPairPhoneResponse> response;
    try {
        response = co_await hub->withPairedClient<MacPairPhoneResponse>(
            *client, false, token,
            [request](HubClient paired, CancelToken inner) { return sendPairPhone(std::move(paired), request, inner); });
    } catch (...) {
        // Every failure reads the same; a cancelled load leaves the page alone.
    }
    // Anything may have happened during the wait: a newer load cancels this token, and the page
    // may be gone. This check must come before any use of `page`.
    if (token.isCancelled() || !page)
        co_return;
    if (!response) {
        page->setState(PairingState{PairingState::Kind::unavailable, {}, {}, {}, {}, failedText()});
        co_return;
    }
    page->stateFromResponse(*response);
}

// Tries the views in order of usefulness. A reply that is ready but has no link, or one too long
// for a QR code, falls through to the HTTPS offer if the hub makes one, else to the hub's message
// or hubFailedText.
void MacPairPhonePage::stateFromResponse(const MacPairPhoneResponse& response)
{
    if (response.ready && response.link) {
        QImage image = qrImage(*response.link);
        if (!image.isNull()) {
            setState(PairingState{PairingState::Kind::ready, *response.link, std::move(image), response.hubURL, {}, {}});
            return;
        }
    }
    if (response.canEnableHTTPS.value_or(false)) {
        setState(PairingState{PairingState::Kind::enable, {}, {}, {}, response, {}});
        return;
    }
    setState(PairingState{PairingState::Kind::unavailable, {}, {}, {}, {}, response.message.value_or(hubFailedText())});
}

void MacPairPhonePage::setState(PairingState state)
{
    // Stored before the redraw and the signal, so that a listener reading state() already sees the
    // new one.
    m_state = std::move(state);
    refresh();
    Q_EMIT stateChanged();
}

void MacPairPhonePage::goBack()
{
    if (MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this))
        panel->goBack();
}

void MacPairPhonePage::refresh()
{
    switch (m_state.kind) {
    case PairingState::Kind::loading:
        m_pages->setCurrentWidget(m_loading);
        break;
    case PairingState::Kind::ready:
        m_code->setImage(m_state.image);
        // Text from the hub is passed through sanitizedDisplayText before it is shown, here and in
        // the views below. The label is hidden when the hub gave no address, so that it leaves no
        // gap.
        m_hubURL->setText(sanitizedDisplayText(m_state.hubURL.value_or(QString())));
        m_hubURL->setVisible(m_state.hubURL.has_value());
        m_pages->setCurrentWidget(m_ready);
        break;
    case PairingState::Kind::enable: {
        const MacPairPhoneResponse& offer = m_state.response;
        m_enableMessage->setText(offer.message ? sanitizedDisplayText(*offer.message)
                                               : localized("Enable Tailscale HTTPS so your iPhone can reach this hub."));
        m_proposedURL->setText(sanitizedDisplayText(offer.proposedURL.value_or(QString())));
        m_proposedURL->setVisible(offer.proposedURL.has_value());
        m_pages->setCurrentWidget(m_enable);
        break;
    }
    case PairingState::Kind::unavailable:
        m_unavailableMessage->setText(sanitizedDisplayText(m_state.message));
        m_pages->setCurrentWidget(m_unavailable);
        break;
    }
    // Set for each kind of state, not only ready, so a load also turns "Copied" back before the
    // code is shown again. The accessible name follows the text.
    m_copy->setText(m_copied ? localized("Copied") : localized("Copy pairing link"));
    m_copy->setAccessibleName(m_copy->text());
}
