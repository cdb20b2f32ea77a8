#pragma once

#include <QObject>

// The captions of the line being spoken, for the home page that owns it. It starts empty; reading
// the caption socket is not built yet.
class MacCaptionModel final : public QObject {
    Q_OBJECT

public:
    explicit MacCaptionModel(QObject* parent = nullptr);
};
