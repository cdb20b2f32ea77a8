#pragma once

#include <QString>

// Which user units run on the headless desktop, where no service manager starts them: a program
// that serves a unit names itself in a folder of the desktop (an entry <unit> holding its process
// id), and the unit is active while that process lives. The stand-in service manager of
// scripts/headless reports what it finds there.
class UserUnitRegistry {
public:
    // $CORVANE_DESKTOP_HOME/.local/state/corvane-units on the headless desktop, else
    // $XDG_RUNTIME_DIR/corvane-units; empty when neither is set.
    static QString defaultFolder();

    explicit UserUnitRegistry(QString folder = defaultFolder());

    // "active" while the process the unit's entry names lives, else "inactive".
    QString activeState(const QString& unit) const;

private:
    friend class ServedUserUnit;
    QString m_folder;
};

// This process serves the unit for as long as the object lives: its entry is written at once and
// removed at the end when it still names this process.
class ServedUserUnit {
public:
    ServedUserUnit(QString unit, const UserUnitRegistry& registry = UserUnitRegistry());
    ~ServedUserUnit();

    ServedUserUnit(const ServedUserUnit&) = delete;
    ServedUserUnit& operator=(const ServedUserUnit&) = delete;

    // Whether the entry could be written.
    bool isServing() const { return m_serving; }

private:
    QString m_entry;
    bool m_serving = false;
};
