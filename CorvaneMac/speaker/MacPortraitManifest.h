#pragma once

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

// The portrait artwork's description, "portrait-motion.json": the size of the neutral face and the
// coordinate space of the eye region, the hair atlas (square frames, counted from the top-left
// corner row by row) and its frame rate, and the two eye atlases with the frame of each eye pose.
// All seventeen keys are required; other keys are ignored. How the images must match it is checked
// by the artwork that loads them.
struct MacPortraitManifest {
    int schemaVersion = 0;
    // [width, height] of the neutral face in pixels.
    QList<int> frameSize;
    double fps = 0;
    int frameCount = 0;
    int cols = 0;
    int rows = 0;
    // Named, never loaded.
    QString hairAtlas;
    QString neutral;
    QString hairAtlasNative;
    // The first entry is the edge of one square hair frame in pixels.
    QList<int> nativeFrameSize;
    QString eyeAtlas;
    QString eyeGlowAtlas;
    // [x, y, width, height] in frameSize's pixels, y measured from the top.
    QList<int> eyeRect;
    // [width, height] of one eye frame in pixels.
    QList<int> eyeFrameSize;
    int eyeCols = 0;
    // The eye frame of each pose, keyed by the pose's raw value.
    QMap<QString, int> eyePoses;
    QString sourceSha256;

    // Throws DecodeError naming the key that is missing or of another type.
    static MacPortraitManifest decode(const QJsonValue& json);

    friend bool operator==(const MacPortraitManifest&, const MacPortraitManifest&) = default;
};
