/*
 * Draws the photos staged for a message as a row of small tiles that scrolls sideways. The strip
 * matches its tiles to the given list by photo id, and each tile prepares a cropped thumbnail for
 * its screen, then paints it with rounded corners and a border. A press on a remove button passes
 * from tile to strip to owner as a signal carrying the id. Nothing is removed here on that press;
 * the tile goes when the owner sets a list without the photo.
 */
#include "threaddetail/MacStagedPhotoStrip.h"

#include "design/ControlPainting.h"
#include "design/MacButton.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/MacSymbol.h"
#include "platform/StringTable.h"
#include "threaddetail/detail/ComposerStyles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int ImageSide = 48;
constexpr qreal ImageRadius = 7;
// The remove button sits 4 points right of and above the image's corner, inside the tile's padding.
constexpr int TilePadding = 4;
constexpr int TileSpacing = 7;
constexpr int RowPadding = 2;

// The image scaled to fill a square of `side` device pixels, its middle kept.
QPixmap filledSquare(const QImage& image, int side)
{
    if (image.isNull())
        return {};
    // Expanding makes the shorter side equal to the square and lets the longer one run over, for
    // the copy to trim. A 400 by 200 image with a side of 96 becomes 192 by 96, and the copy
    // starts at x 48.
    const QImage filled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect middle((filled.width() - side) / 2, (filled.height() - side) / 2, side, side);
    return QPixmap::fromImage(filled.copy(middle));
}

}  // namespace

MacStagedPhotoTile::MacStagedPhotoTile(const MacStagedPhoto& photo, QWidget* parent)
    : QWidget(parent)
    , m_id(photo.id)
    , m_image(photo.image)
    , m_remove(new MacButton(QString(), ComposerStyles::removePhoto(), this))
{
    setAccessibleName(photo.name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_remove->setIcon(macSymbol(u"xmark"_s));
    m_remove->setAccessibleName(localized("Remove ") + photo.name);
    // The id is kept in the tile, so the request still names the right photo after others have
    // come or gone.
    connect(m_remove, &QAbstractButton::clicked, this, [this] { Q_EMIT removeRequested(m_id); });
    MacEnvironment::observe(this, [this] { refresh(); });
}

QSize MacStagedPhotoTile::sizeHint() const
{
    // 48 plus 4 gives a 52-point square; the extra 4 points lie above and to the right of the
    // image.
    return {ImageSide + TilePadding, ImageSide + TilePadding};
}

void MacStagedPhotoTile::refresh()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    m_border = environment.colour(MacThreadPalette::separator);
    const qreal ratio = devicePixelRatioF();
    // Rounding up keeps the thumbnail from having fewer pixels than its place on screen: ratio 2
    // gives 96, and 1.1 gives 53 instead of 52.8.
    m_thumbnail = filledSquare(m_image, int(std::ceil(ImageSide * ratio)));
    // Without the ratio the pixmap would count its pixels as points.
    m_thumbnail.setDevicePixelRatio(ratio);
    const QSize button = m_remove->sizeHint();
    // The button is placed by hand against the tile's top right corner, because the tile has no
    // layout.
    m_remove->setGeometry(sizeHint().width() - button.width(), 0, button.width(), button.height());
}

void MacStagedPhotoTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF image(0, TilePadding, ImageSide, ImageSide);
    QPainterPath clip;
    clip.addRoundedRect(image, ImageRadius, ImageRadius);
    painter.save();
    painter.setClipPath(clip);
    // An empty source rectangle stands for the whole pixmap; a null pixmap, from a null image,
    // draws nothing and leaves only the border.
    painter.drawPixmap(image, m_thumbnail, QRectF());
    // The clip is lifted before the border is stroked, so that it does not cut into the line's
    // edge.
    painter.restore();
    ControlPainting::strokeInside(painter, image, ImageRadius, m_border, 1);
}

MacStagedPhotoStrip::MacStagedPhotoStrip(QWidget* parent)
    : QScrollArea(parent)
    , m_row(new QWidget(this))
    , m_tiles(new QHBoxLayout(m_row))
{
    setObjectName(u"staged-photos-strip"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_tiles->setContentsMargins(RowPadding, 0, RowPadding, 0);
    m_tiles->setSpacing(TileSpacing);
    // The row takes its size from its tiles; with resizing by the scroll area switched off, it can
    // grow wider than the viewport and be scrolled.
    m_tiles->setSizeConstraint(QLayout::SetFixedSize);
    m_byId.setColumn(m_tiles, Qt::AlignVCenter);
    setWidget(m_row);
    // Clear all through, whatever the scroll area made of them: the composer's ground shows.
    viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns background filling on for the widget it is given.
    m_row->setAutoFillBackground(false);
}

void MacStagedPhotoStrip::setPhotos(const QList<MacStagedPhoto>& photos)
{
    // In staging order; a tile kept keeps its widget.
    m_byId.sync(
        photos, [](const MacStagedPhoto& photo) { return photo.id; },
        [this](const MacStagedPhoto& photo) {
            // A kept tile is not updated, as the empty last callback shows, so a changed image
            // needs a new id to appear.
            auto* tile = new MacStagedPhotoTile(photo, m_row);
            connect(tile, &MacStagedPhotoTile::removeRequested, this, &MacStagedPhotoStrip::removeRequested);
            tile->show();
            return tile;
        },
        [](MacStagedPhotoTile*, const MacStagedPhoto&) {});
    // The width hint depends on the tiles, so the surrounding layout is told to ask again.
    updateGeometry();
}

QList<MacStagedPhotoTile*> MacStagedPhotoStrip::tiles() const
{
    return m_byId.rows();
}

QSize MacStagedPhotoStrip::sizeHint() const
{
    return {m_row->sizeHint().width(), ImageSide + TilePadding};
}

QSize MacStagedPhotoStrip::minimumSizeHint() const
{
    // A zero minimum width lets a long row scroll instead of forcing the composer wider.
    return {0, ImageSide + TilePadding};
}
