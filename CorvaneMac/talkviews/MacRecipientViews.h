#pragma once

#include "design/MacButton.h"
#include "design/MacControlState.h"
#include "hub/SessionCard.h"

#include <QList>
#include <QWidget>

class MacCard;
class QVBoxLayout;
class MacTextLabel;

// The texts that name a recipient: its display name (with the subtitle that tells it apart from
// look-alikes among the eligible recipients) and its agent and machine.
struct RecipientTexts {
    QString title;
    QString detail;

    bool operator==(const RecipientTexts&) const = default;
};
RecipientTexts recipientTexts(const SessionCard& card, const QList<SessionCard>& eligible);
// The talk key's detail: the agent and machine, followed by the cleaned origin (at most 256
// characters) when the card names no machine.
QString recipientKeyDetail(const SessionCard& card);
// "asterisk" for a claude agent, "terminal" for every other.
QString recipientSymbol(const SessionCard& card);

// One recipient: icon tile, title, detail (when there is one) and an optional checkmark.
class MacRecipientRow final : public QWidget {
    Q_OBJECT

public:
    MacRecipientRow(const SessionCard& card, const QList<SessionCard>& eligible, bool marked,
                    QWidget* parent = nullptr);

    const RecipientTexts& texts() const { return m_texts; }
    bool isMarked() const { return m_marked; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    RecipientTexts m_texts;
    bool m_marked;
    QWidget* m_tile;
    QWidget* m_check;
    MacControlEnvironment m_environment;
};

// A card naming the recipient: "To", optionally the "Change recipient" button
// ("change-voice-destination"), and the recipient's row.
class MacRecipientCard final : public QWidget {
    Q_OBJECT

public:
    MacRecipientCard(const SessionCard& card, const QList<SessionCard>& eligible, bool showsChange, bool marked,
                     QWidget* parent = nullptr);

    MacButton* changeButton() const { return m_change; }
    MacRecipientRow* row() const { return m_row; }

Q_SIGNALS:
    void changeRequested();

private:
    MacButton* m_change = nullptr;
    MacRecipientRow* m_row;
};

// The list of recipients a draft can go to, one plain button per recipient
// ("voice-recipient-<origin>\u001F<thread>"), with "Keep current recipient" when it was opened
// over a chosen one. It only reports picks; the review calls the controller.
class MacRecipientChooser final : public QWidget {
    Q_OBJECT

public:
    // `current` is the key of the draft's recipient, marked and selected; empty when none.
    MacRecipientChooser(const QList<SessionCard>& list, const QList<SessionCard>& eligible, const QString& current,
                        bool offersKeep, QWidget* parent = nullptr);

    QList<MacButton*> rows() const { return m_rows; }
    MacButton* keepButton() const { return m_keep; }
    // Gives keyboard focus to the row of `key`; false when there is none.
    bool focusRow(const QString& key);
    void setRowsEnabled(bool enabled);

Q_SIGNALS:
    void chosen(const SessionCard& card);
    void keepCurrent();

private:
    QList<MacButton*> m_rows;
    MacButton* m_keep = nullptr;
};
