#pragma once

#include <QImage>
#include <QString>
#include <QUuid>

// An image opened full size over a thread; every opening gets a fresh id, which alone identifies it.
struct MacThreadLightboxItem {
    QUuid id;
    QImage image;
    QString title;

    bool operator==(const MacThreadLightboxItem& other) const { return id == other.id; }
};
