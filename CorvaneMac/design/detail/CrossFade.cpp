#include "design/detail/CrossFade.h"

#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

class Cover final : public QWidget {
public:
    Cover(QWidget* window, QPixmap picture)
        : QWidget(window)
        , m_picture(std::move(picture))
    {
        setObjectName(u"mac-cross-fade"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
    }

    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
    qreal m_opacity = 1;
};

}  // namespace

void crossFade(QWidget* window, int millis, const QEasingCurve& curve)
{
    if (!window || !window->isVisible())
        return;
    auto* cover = new Cover(window, window->grab());
    cover->raise();
    cover->show();
    auto* fade = new QVariantAnimation(cover);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(millis);
    fade->setEasingCurve(curve);
    QObject::connect(fade, &QVariantAnimation::valueChanged, cover,
                     [cover](const QVariant& opacity) { cover->setOpacity(opacity.toReal()); });
    QObject::connect(fade, &QVariantAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
}
