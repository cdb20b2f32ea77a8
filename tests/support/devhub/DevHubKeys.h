#pragma once

#include <QMap>
#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

struct termios;

// Single keys typed in the demo hub's terminal, each running an action. On a terminal the keys
// act without Enter and are not echoed; the terminal's mode comes back at the end.
class DevHubKeys final : public QObject {
    Q_OBJECT

public:
    explicit DevHubKeys(QObject* parent = nullptr);
    ~DevHubKeys() override;

    void on(char key, QString what, std::function<void()> action);
    // "s: speak a line", one per key.
    QStringList describe() const;

private:
    void read();

    struct Key {
        QString what;
        std::function<void()> action;
    };
    QMap<char, Key> m_keys;
    QSocketNotifier m_input;
    std::unique_ptr<termios> m_saved;
};
