#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The parsed records of a message's markdown. All are plain values compared field by field.

// One bullet line: a plain bullet (checked absent) or a task, open (false) or done (true).
struct MacMarkdownListItem {
    QString text;
    std::optional<bool> checked;

    friend bool operator==(const MacMarkdownListItem&, const MacMarkdownListItem&) = default;
};

// One numbered line; the number is kept as written (0 to 9999), never renumbered.
struct MacMarkdownNumberedItem {
    int number = 0;
    QString text;  // blank-trimmed

    friend bool operator==(const MacMarkdownNumberedItem&, const MacMarkdownNumberedItem&) = default;
};

// A bracketed inline link: the label exactly as written and the blank-trimmed target, neither empty.
struct MacMarkdownLink {
    QString label;
    QString url;

    friend bool operator==(const MacMarkdownLink&, const MacMarkdownLink&) = default;
};

// One block of a message; blocks never nest.
struct MacMarkdownBlock {
    struct Heading {
        int level = 1;  // 1 to 4
        QString text;   // blank-trimmed
        friend bool operator==(const Heading&, const Heading&) = default;
    };
    // One or more source lines joined with "\n", each exactly as written.
    struct Paragraph {
        QString text;
        friend bool operator==(const Paragraph&, const Paragraph&) = default;
    };
    // A fenced block: the first word of the fence's info text and the enclosed lines, untouched.
    struct CodeBlock {
        std::optional<QString> language;
        QString code;
        friend bool operator==(const CodeBlock&, const CodeBlock&) = default;
    };
    struct BulletList {
        QList<MacMarkdownListItem> items;
        friend bool operator==(const BulletList&, const BulletList&) = default;
    };
    struct NumberedList {
        QList<MacMarkdownNumberedItem> items;
        friend bool operator==(const NumberedList&, const NumberedList&) = default;
    };
    // One string per quote line, its marker removed.
    struct Blockquote {
        QStringList lines;
        friend bool operator==(const Blockquote&, const Blockquote&) = default;
    };
    // Every row has exactly as many cells as there are headers.
    struct Table {
        QStringList headers;
        QList<QStringList> rows;
        friend bool operator==(const Table&, const Table&) = default;
    };
    // A thematic break.
    struct Rule {
        friend bool operator==(const Rule&, const Rule&) = default;
    };

    std::variant<Heading, Paragraph, CodeBlock, BulletList, NumberedList, Blockquote, Table, Rule> value;

    friend bool operator==(const MacMarkdownBlock&, const MacMarkdownBlock&) = default;

    // The inline texts the block shows, in reading order: a heading's text, a paragraph, each item's
    // text, a quote's lines joined with "\n", a table's header cells and then each row's cells. Code
    // blocks and rules have none.
    QStringList inlineTexts() const;
};
