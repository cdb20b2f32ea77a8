/*
 * Turns single bytes typed on standard input into actions. The constructor switches a terminal to
 * unbuffered, unechoed input and keeps the former mode for the destructor; on a pipe or file no
 * mode is touched. Actions run inside read(), on the event loop.
 */
#include "support/devhub/DevHubKeys.h"

#include <QStringList>

#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

DevHubKeys::DevHubKeys(QObject* parent)
    : QObject(parent)
    , m_input(STDIN_FILENO, QSocketNotifier::Read)
{
    if (::isatty(STDIN_FILENO)) {
        m_saved = std::make_unique<termios>();
        if (::tcgetattr(STDIN_FILENO, m_saved.get()) == 0) {
            termios keys = *m_saved;
            // ISIG stays set, so Ctrl-C still raises SIGINT. With VMIN 1 and VTIME 0 one typed
            // byte is enough for a read to return.
            keys.c_lflag &= ~tcflag_t(ICANON | ECHO);
            keys.c_cc[VMIN] = 1;
            keys.c_cc[VTIME] = 0;
            ::tcsetattr(STDIN_FILENO, TCSANOW, &keys);
        } else {
            m_saved.reset();
        }
    }
    connect(&m_input, &QSocketNotifier::activated, this, &DevHubKeys::read);
}

DevHubKeys::~DevHubKeys()
{
    if (m_saved)
        ::tcsetattr(STDIN_FILENO, TCSANOW, m_saved.get());
}

void DevHubKeys::on(char key, QString what, std::function<void()> action)
{
    m_keys.insert(key, {std::move(what), std::move(action)});
}

QStringList DevHubKeys::describe() const
{
    QStringList lines;
    for (auto key = m_keys.cbegin(); key != m_keys.cend(); ++key)
        lines.append(QChar::fromLatin1(key.key()) + u": "_s + key->what);
    return lines;
}

void DevHubKeys::read()
{
    char typed[64];
    const ssize_t count = ::read(STDIN_FILENO, typed, sizeof typed);
    // At end of input the descriptor stays readable, so an enabled notifier would fire without
    // pause.
    if (count <= 0) {
        m_input.setEnabled(false);  // no more input: the keys are gone, the hub serves on
        return;
    }
    for (ssize_t at = 0; at < count; ++at) {
        const auto key = m_keys.constFind(typed[at]);
        if (key != m_keys.cend())
            key->action();
    }
}
