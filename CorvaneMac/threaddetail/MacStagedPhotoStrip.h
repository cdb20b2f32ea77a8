#pragma once

#include "content/MacStagedPhoto.h"
#include "design/KeyedRows.h"

#include <QScrollArea>
#include <QUuid>

class MacButton;
class QHBoxLayout;

// One staged photo in the strip: the image cropped to fill a 48-point square with rounded corners
// and a hairline border, and a remove button ("Remove " and the photo's name) over its top
// trailing corner.
class MacStagedPhotoTile final : public QWidget {
    Q_OBJECT

public:
    explicit MacStagedPhotoTile(const MacStagedPhoto& photo, QWidget* parent = nullptr);

    MacButton* removeButton() const { return m_remove; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void removeRequested(const QUuid& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QUuid m_id;
    QImage m_image;
    QPixmap m_thumbnail;  // the cropped square at the screen's pixel ratio
    QColor m_border;
    MacButton* m_remove;
};

// The composer's row of staged photos ("staged-photos-strip"): a horizontal scroll area without
// scroll bars holding a tile per photo in staging order. Tiles are kept per photo id across
// updates.
class MacStagedPhotoStrip final : public QScrollArea {
    Q_OBJECT

public:
    explicit MacStagedPhotoStrip(QWidget* parent = nullptr);

    void setPhotos(const QList<MacStagedPhoto>& photos);
    // The tiles in the order shown.
    QList<MacStagedPhotoTile*> tiles() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void removeRequested(const QUuid& id);

private:
    QWidget* m_row;
    QHBoxLayout* m_tiles;
    KeyedRows<QUuid, MacStagedPhotoTile*> m_byId;
};
