#include "speaker/MacPortraitFace.h"

#include "design/MacPortraitPreview.h"

#include <QPainter>

using namespace Qt::StringLiterals;

MacPortraitFace::MacPortraitFace(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"portraitFace"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MacPortraitFace::setMoment(const Moment& moment)
{
    if (m_moment == moment)
        return;
    m_moment = moment;
    update();
}

void MacPortraitFace::paintEvent(QPaintEvent*)
{
    const QImage& face = MacPortraitPreview::artwork();
    if (face.isNull())
        return;
    QSizeF fitted = face.size();
    fitted.scale(size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), fitted);
    target.moveCenter(QRectF(rect()).center());
    QPainter painter(this);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    painter.drawImage(target, face);
}
