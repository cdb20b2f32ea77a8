#include "design/MacEnvironment.h"

#include <QCoreApplication>
#include <QPointer>

namespace MacEnvironment {

namespace {

// Lives as a child of the view it watches.
class Observer final : public QObject {
public:
    Observer(QWidget* view, std::function<void()> refresh)
        : QObject(view)
        , m_view(view)
        , m_refresh(std::move(refresh))
    {
        view->installEventFilter(this);
        m_refresh();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && mayChange(*event)) {
            m_refresh();
            m_view->update();
        }
        return false;
    }

private:
    QWidget* m_view;
    std::function<void()> m_refresh;
};

}  // namespace

ChangeEvent::ChangeEvent(QByteArray key)
    : QEvent(eventType())
    , m_key(std::move(key))
{
}

QEvent::Type ChangeEvent::eventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void observe(QWidget* view, std::function<void()> refresh)
{
    new Observer(view, std::move(refresh));
}

bool mayChange(const QEvent& event)
{
    const QEvent::Type type = event.type();
    return type == ChangeEvent::eventType() || type == QEvent::ParentChange || type == QEvent::Show;
}

namespace detail {

QVariant nearest(const QWidget* widget, const char* key)
{
    for (const QWidget* level = widget; level; level = level->parentWidget()) {
        QVariant stored = level->property(key);
        if (stored.isValid())
            return stored;
    }
    return {};
}

void announce(QWidget* provider, const char* key)
{
    ChangeEvent event{QByteArray(key)};
    QCoreApplication::sendEvent(provider, &event);
    // A view may delete views below it as it follows the change (a label that drops its portrait):
    // those are skipped, not sent to.
    const QList<QWidget*> below = provider->findChildren<QWidget*>();
    const QList<QPointer<QWidget>> guarded(below.begin(), below.end());
    for (const QPointer<QWidget>& widget : guarded) {
        if (widget)
            QCoreApplication::sendEvent(widget, &event);
    }
}

}  // namespace detail

}  // namespace MacEnvironment
