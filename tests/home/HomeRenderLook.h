#pragma once

#include "platform/AppearanceSource.h"

#include <QString>

using namespace Qt::StringLiterals;

// One look of the home renders: colour scheme, glass or solid surfaces and UI scale, named as
// the files the renders are written to ("dark-glass-80").
struct HomeRenderLook {
    ColourScheme scheme;
    bool glass;
    double scale;

    QString name() const
    {
        return (scheme == ColourScheme::dark ? u"dark"_s : u"light"_s) + (glass ? u"-glass-"_s : u"-solid-"_s)
            + QString::number(qRound(scale * 100));
    }
};
