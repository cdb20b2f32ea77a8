#pragma once

#include <QImage>
#include <QString>
#include <QUuid>

// One photo waiting in a thread's composer until the reply is sent or it is removed.
struct MacStagedPhoto {
    QUuid id = QUuid::createUuid();
    QString name;  // the file name, or one made up for an image without a file
    QImage image;

    // The image is not compared: a staged photo is known by its id and name.
    bool operator==(const MacStagedPhoto& other) const { return id == other.id && name == other.name; }
};
