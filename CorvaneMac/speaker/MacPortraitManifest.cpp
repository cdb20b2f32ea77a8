/*
 * Decodes the manifest's JSON into the struct in one step, with the eye poses passing through a
 * helper that turns their object into a map.
 */
#include "speaker/MacPortraitManifest.h"

#include "hub/JsonReader.h"

#include <QJsonObject>

namespace {

constexpr const char* Record = "MacPortraitManifest";

QMap<QString, int> posesOf(const QJsonObject& object)
{
    QMap<QString, int> poses;
    // Pose names are kept as they come, unknown ones too; only the values must decode as int.
    for (auto it = object.begin(); it != object.end(); ++it)
        poses.insert(it.key(), JsonReader::decodeValue<int>(it.value(), "MacPortraitManifest.eyePoses"));
    return poses;
}

}  // namespace

MacPortraitManifest MacPortraitManifest::decode(const QJsonValue& json)
{
    const JsonReader in(json, Record);
    // The values fill the fields by position, so this list must follow the declaration order in
    // the header; two swapped keys of one type would still compile.
    return {in.required<int>("schemaVersion"),
            in.required<QList<int>>("frameSize"),
            in.required<double>("fps"),
            in.required<int>("frameCount"),
            in.required<int>("cols"),
            in.required<int>("rows"),
            in.required<QString>("hairAtlas"),
            in.required<QString>("neutral"),
            in.required<QString>("hairAtlasNative"),
            in.required<QList<int>>("nativeFrameSize"),
            in.required<QString>("eyeAtlas"),
            in.required<QString>("eyeGlowAtlas"),
            in.required<QList<int>>("eyeRect"),
            in.required<QList<int>>("eyeFrameSize"),
            in.required<int>("eyeCols"),
            posesOf(in.required<QJsonObject>("eyePoses")),
            in.required<QString>("sourceSha256")};
}
