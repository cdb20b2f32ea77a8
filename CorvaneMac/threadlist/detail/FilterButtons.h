#pragma once

#include "design/MacControlState.h"

#include <QAbstractButton>
#include <QToolButton>

// The faces of the threads page's filter bar. Each paints itself from the state its owner sets and
// the environment it caches; none keeps any other state.

// The machine menu's face: a symbol, the title cut at its end, and the up-down chevron on a faint
// rounded ink fill with a separator border. It opens its menu on a click.
class MachineMenuButton final : public QToolButton {
    Q_OBJECT

public:
    explicit MachineMenuButton(QWidget* parent = nullptr);

    // The title (a machine's name or "All devices"), its symbol and whether the symbol is dimmed.
    void setFace(const QString& title, const QString& symbol, bool online);
    QString title() const { return m_title; }
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_symbol;
    bool m_online = true;
    MacControlEnvironment m_environment;
};

// The one-machine label: the machine's symbol and name, not a control.
class MachineNameLabel final : public QWidget {
    Q_OBJECT

public:
    explicit MachineNameLabel(QWidget* parent = nullptr);

    void setMachine(const QString& name, const QString& symbol, bool online);
    QString name() const { return m_name; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QString m_symbol;
    bool m_online = true;
    MacControlEnvironment m_environment;
};

// The agent-thread filter's face: a symbol, the title, the count of agent threads in a capsule and,
// while active, a cross; filled with the accent (or ink) while active, else faint with a border.
class AgentFilterButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit AgentFilterButton(QWidget* parent = nullptr);

    void setFace(const QString& title, int count, bool active);
    bool isActive() const { return m_active; }
    int count() const { return m_count; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString badgeText() const;

    int m_count = 0;
    bool m_active = false;
    MacControlEnvironment m_environment;
};
