// Draws the persona portrait's bundled artwork from our own drawing of her face (the one the theme
// colour's preview shows): an atlas of hair frames that swing through one loop, the neutral face,
// the eye atlas of the six eye poses with its lit twin, and portrait-motion.json describing them.
// The hair frames and the neutral face carry open, dark eyes; each eye frame brings a patch of skin
// that hides them, so that any pose can be laid over any frame.
//
//     portrait-art-generator <folder>

#include "design/MacPortraitDrawing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSaveFile>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;
using MacPortraitDrawing::Eyes;

namespace {

// Every frame is this many pixels square, so that 256 finished frames take at most 64 MiB.
constexpr int Side = 256;
constexpr int FrameCount = 24;
constexpr int Columns = 6;
constexpr int Rows = (FrameCount + Columns - 1) / Columns;
// One loop of the hair takes two seconds.
constexpr double Fps = 12;
// How far the hair's tips swing, in design units.
constexpr qreal SwayAmount = 3;
constexpr int EyeColumns = 3;

struct Pose {
    const char* name;
    Eyes eyes;
};

// The six poses, each a frame of the eye atlases in this order.
const Pose Poses[] = {
    {"open", {}},
    {"attentive", {.openness = 1.2, .gaze = {0, -0.5}}},
    {"waiting", {.openness = 0.85, .gaze = {3.5, -2}}},
    {"settled", {.smiling = true}},
    {"half", {.openness = 0.42, .gaze = {0, 1}}},
    {"closed", {.openness = 0}},
};

constexpr qreal Scale = Side / MacPortraitDrawing::DesignSide;

// The design's eye region in whole pixels, one more on every side for the antialiased edges.
QRect eyeRect()
{
    const QRectF region = MacPortraitDrawing::eyeRegion();
    const int left = int(std::floor(region.left() * Scale)) - 1;
    const int top = int(std::floor(region.top() * Scale)) - 1;
    const int right = int(std::ceil(region.right() * Scale)) + 1;
    const int bottom = int(std::ceil(region.bottom() * Scale)) + 1;
    return QRect(left, top, right - left, bottom - top);
}

QImage clear(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage hairAtlas()
{
    QImage atlas = clear(Columns * Side, Rows * Side);
    QPainter painter(&atlas);
    for (int frame = 0; frame < FrameCount; ++frame) {
        const MacPortraitDrawing::Sway sway{qreal(frame) / FrameCount, SwayAmount};
        painter.drawImage((frame % Columns) * Side, (frame / Columns) * Side, MacPortraitDrawing::face(Side, sway, Eyes{}));
    }
    return atlas;
}

QImage eyeAtlas(bool lit)
{
    const QRect region = eyeRect();
    const int count = int(std::size(Poses));
    QImage atlas = clear(EyeColumns * region.width(), (count + EyeColumns - 1) / EyeColumns * region.height());
    QPainter painter(&atlas);
    for (int frame = 0; frame < count; ++frame) {
        Eyes eyes = Poses[frame].eyes;
        eyes.glow = lit ? 1 : 0;
        painter.save();
        const QPoint corner((frame % EyeColumns) * region.width(), (frame / EyeColumns) * region.height());
        painter.setClipRect(QRect(corner, region.size()));
        painter.translate(corner - region.topLeft());
        painter.scale(Scale, Scale);
        MacPortraitDrawing::drawEyes(painter, eyes);
        painter.restore();
    }
    return atlas;
}

QJsonArray numbers(std::initializer_list<int> values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

struct Output {
    QString name;
    QImage image;
};

QJsonObject manifest(const QList<Output>& images)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const Output& output : images)
        digest.addData(QByteArrayView(output.image.constBits(), output.image.sizeInBytes()));
    const QRect region = eyeRect();
    QJsonObject poses;
    for (int frame = 0; frame < int(std::size(Poses)); ++frame)
        poses.insert(QString::fromLatin1(Poses[frame].name), frame);
    return {
        {u"schemaVersion"_s, 1},
        {u"frameSize"_s, numbers({Side, Side})},
        {u"fps"_s, Fps},
        {u"frameCount"_s, FrameCount},
        {u"cols"_s, Columns},
        {u"rows"_s, Rows},
        {u"hairAtlas"_s, images[0].name},
        {u"neutral"_s, images[1].name},
        {u"hairAtlasNative"_s, images[0].name},
        {u"nativeFrameSize"_s, numbers({Side, Side})},
        {u"eyeAtlas"_s, images[2].name},
        {u"eyeGlowAtlas"_s, images[3].name},
        {u"eyeRect"_s, numbers({region.x(), region.y(), region.width(), region.height()})},
        {u"eyeFrameSize"_s, numbers({region.width(), region.height()})},
        {u"eyeCols"_s, EyeColumns},
        {u"eyePoses"_s, poses},
        {u"sourceSha256"_s, QString::fromLatin1(digest.result().toHex())},
    };
}

bool write(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: portrait-art-generator <folder>\n");
        return 2;
    }
    const QDir folder(arguments[1]);
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "portrait-art-generator: cannot make the folder\n");
        return 1;
    }
    const QList<Output> images{
        {u"hair-atlas.png"_s, hairAtlas()},
        {u"neutral.png"_s, MacPortraitDrawing::face(Side, {}, Eyes{})},
        {u"eyes.png"_s, eyeAtlas(false)},
        {u"eyes-lit.png"_s, eyeAtlas(true)},
    };
    for (const Output& output : images) {
        QImageWriter writer(folder.filePath(output.name), "png");
        if (!writer.write(output.image)) {
            std::fprintf(stderr, "portrait-art-generator: cannot write %s\n", qPrintable(output.name));
            return 1;
        }
    }
    const QByteArray json = QJsonDocument(manifest(images)).toJson(QJsonDocument::Indented);
    if (!write(folder.filePath(u"portrait-motion.json"_s), json)) {
        std::fprintf(stderr, "portrait-art-generator: cannot write portrait-motion.json\n");
        return 1;
    }
    return 0;
}
