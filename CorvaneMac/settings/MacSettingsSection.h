#pragma once

#include <QWidget>

class MacCard;
class MacTextLabel;

// One titled section of the settings page: its title, a heading for assistive technologies, over a
// card that holds the section's rows.
class MacSettingsSection final : public QWidget {
    Q_OBJECT

public:
    MacSettingsSection(const QString& title, QWidget* content, QWidget* parent = nullptr);

    MacTextLabel* title() const { return m_title; }
    MacCard* card() const { return m_card; }

private:
    MacTextLabel* m_title;
    MacCard* m_card;
};
