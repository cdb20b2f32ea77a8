#pragma once

#include "platform/Pasteboard.h"

#include <QObject>

class QClipboard;

// The pasteboard over the application's QClipboard (the X11 CLIPBOARD selection). Its count is
// bumped on every dataChanged. At quit it clears a pending concealed copy still ours, since the
// timed clear dies with the process and X11 hands our clipboard to a clipboard manager at exit.
class QtPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT

public:
    explicit QtPasteboard(Sleeper& sleeper, QObject* parent = nullptr);

    QString text() const override;
    quint64 changeCount() const override { return m_count; }
    bool setConcealedText(const QString& text) override;
    void clear() override;
    bool owns() const override;

    // The MIME type that asks clipboard managers not to record an item, and its value.
    static QString concealedHintType();
    static QByteArray concealedHintValue();

private:
    QClipboard* m_clipboard;
    quint64 m_count = 0;
};
