#pragma once

#include "design/KeyedRows.h"
#include "design/MacCard.h"

#include <QList>
#include <QString>

#include <optional>

class MacCardLabel;
class MacSymbolLabel;
class MacTextLabel;
class QVBoxLayout;

// What the playback page says of one voice line: its subtitle (agent, project and device; none
// when all are empty) over its text, which can be selected.
class PlaybackLineSummary final : public QWidget {
    Q_OBJECT

public:
    explicit PlaybackLineSummary(QWidget* parent = nullptr);

    void present(const QString& subtitle, const QString& text);
    MacTextLabel* subtitle() const { return m_subtitle; }
    MacTextLabel* text() const { return m_text; }

private:
    MacTextLabel* m_subtitle;
    MacTextLabel* m_text;
};

// Where the persona's voice plays now or played last, as one of three cards: playing on this
// computer, the line last played here, or what the hub reports (the likely voice with the line,
// or only that it plays).
class PlaybackNowPlayingCard final : public MacCard {
    Q_OBJECT

public:
    enum class Kind { playingHere, lastPlayedHere, hubReports };

    struct Content {
        Kind kind = Kind::playingHere;
        // The summary of the line, when one is shown.
        std::optional<QString> subtitle;
        QString text;
        // The likely speaking voice, shown over a hub line.
        QString likelyVoice;
    };

    explicit PlaybackNowPlayingCard(QWidget* parent = nullptr);

    void present(const Content& content);
    Kind kind() const { return m_kind; }
    PlaybackLineSummary* summary() const { return m_summary; }

private:
    Kind m_kind = Kind::playingHere;
    MacSymbolLabel* m_playingHere;
    MacCardLabel* m_lastPlayed;
    MacTextLabel* m_likely;
    MacTextLabel* m_activity;
    PlaybackLineSummary* m_summary;
};

// Whether the hub listens for the wake phrase on this machine: the phrase, then "On" or "Off",
// read as one element.
class PlaybackWakeRow final : public QWidget {
    Q_OBJECT

public:
    explicit PlaybackWakeRow(QWidget* parent = nullptr);

    void present(bool on);
    MacTextLabel* value() const { return m_value; }

private:
    QString m_phrase;
    MacTextLabel* m_value;
};

// The recent voice lines, newest first, each a line summary under a divider but the first; rows
// are kept per line id and reused. Without lines it says so.
class PlaybackRecentCard final : public MacCard {
    Q_OBJECT

public:
    struct Row {
        QString id;
        QString subtitle;
        QString text;
    };

    explicit PlaybackRecentCard(QWidget* parent = nullptr);

    void present(const QList<Row>& rows);
    // The row of a line id, when it is shown.
    QWidget* row(const QString& id) const;
    MacTextLabel* emptyText() const { return m_empty; }

private:
    MacTextLabel* m_empty;
    QVBoxLayout* m_rows;
    KeyedRows<QString, QWidget*> m_shown;
};
