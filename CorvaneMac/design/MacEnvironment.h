#pragma once

#include <QByteArray>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

// Environment values: settings that flow down the widget tree. A widget that writes a value provides
// it to itself and every widget below it; a widget reads the value of its nearest provider (itself
// included), or the key's default when nothing above it provides one. An inner write wins.
//
// A key is a type with `using Value = ...;`, `static constexpr const char* name` and
// `static Value defaultValue()` (MacEnvironmentKeys.h lists them). Views read values when they
// refresh, through observe(), and paint from what they cached.
namespace MacEnvironment {

// Sent to a provider and to every widget below it after it changed one of its values.
class ChangeEvent final : public QEvent {
public:
    explicit ChangeEvent(QByteArray key);

    static QEvent::Type eventType();
    const QByteArray& key() const { return m_key; }

private:
    QByteArray m_key;
};

namespace detail {
QVariant nearest(const QWidget* widget, const char* key);
void announce(QWidget* provider, const char* key);
}  // namespace detail

template <typename Key>
typename Key::Value value(const QWidget* widget)
{
    const QVariant stored = detail::nearest(widget, Key::name);
    return stored.isValid() ? stored.template value<typename Key::Value>() : Key::defaultValue();
}

// Provides value to provider and everything below it; announces it only when it differs from what
// provider held.
template <typename Key>
void write(QWidget* provider, const typename Key::Value& value)
{
    const QVariant held = provider->property(Key::name);
    if (held.isValid() && held.template value<typename Key::Value>() == value)
        return;
    provider->setProperty(Key::name, QVariant::fromValue(value));
    detail::announce(provider, Key::name);
}

// Stops providing the key, so that the widgets below see the next provider's value again.
template <typename Key>
void remove(QWidget* provider)
{
    if (!provider->property(Key::name).isValid())
        return;
    provider->setProperty(Key::name, QVariant());
    detail::announce(provider, Key::name);
}

// Calls refresh now, and again, followed by an update of view, whenever the environment that view
// sees may have changed: a provider at or above it changed a value, the view got a new parent, or
// it is being shown. The observation ends with view.
void observe(QWidget* view, std::function<void()> refresh);

// Whether the event, sent to a view, may mean that the environment it sees changed.
bool mayChange(const QEvent& event);

// Makes `held` the object (a model from the environment) that `receiver` follows now. When it is
// another one, every connection from the old object to `receiver` goes; answers whether it
// changed, so that the caller connects to the new one.
template <typename T>
bool follow(QPointer<T>& held, T* next, const QObject* receiver)
{
    if (held == next)
        return false;
    if (held)
        QObject::disconnect(held, nullptr, receiver, nullptr);
    held = next;
    return true;
}

}  // namespace MacEnvironment
