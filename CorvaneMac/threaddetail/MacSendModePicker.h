#pragma once

#include "threads/MacThreadModel.h"

#include <QWidget>

class MacSegmented;
class MacTextLabel;
class QHBoxLayout;

// How the composer's next message reaches a running turn: a compact segment per offered send
// mode ("composer-mode-queue", "-steer", "-restart"), with the help text of the mode shown as
// chosen beside them. Pressing a segment only asks for its mode; nothing is sent.
class MacSendModePicker final : public QWidget {
    Q_OBJECT

public:
    using SendMode = MacThreadModel::SendMode;

    explicit MacSendModePicker(QWidget* parent = nullptr);

    // The offered modes in their order, and the mode shown as chosen (one of them).
    void showModes(const QList<SendMode>& modes, SendMode selected);
    QList<SendMode> modes() const { return m_modes; }
    QString helpText() const;

    static QString title(SendMode mode);
    static QString help(SendMode mode);

Q_SIGNALS:
    void modeRequested(MacThreadModel::SendMode mode);

private:
    void rebuildSegments();

    QHBoxLayout* m_row;
    MacSegmented* m_segments = nullptr;
    MacTextLabel* m_help;
    QList<SendMode> m_modes;
};
