#pragma once

#include <QImage>
#include <QString>
#include <QUuid>

// A photo staged in a thread's composer for the next send.
struct MacStagedPhoto {
    QUuid id;
    QString name;
    QImage image;

    bool operator==(const MacStagedPhoto& other) const { return id == other.id; }
};
