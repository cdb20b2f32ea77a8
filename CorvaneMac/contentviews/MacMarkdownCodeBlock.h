#pragma once

#include "contentviews/MacMarkdownStyle.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class DecorativeLabel;
class MacCopyButton;
class MacSelectableText;
class SidewaysScroller;

// A fenced code block of a message: a header with the language (or "code") and a copy button, a
// divider, and the code on whole lines in a sideways scroller, all on a rounded, outlined card.
// The copy button puts exactly the code on the clipboard as plain text and reads "Copied" with a
// check mark for CopiedFor; every press starts its own reset, and a reset dies with the block.
// A block too long to show at once is shown in parts, each a card of its own whose button copies
// the whole block.
class MacMarkdownCodeBlock final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds CopiedFor{1600};

    explicit MacMarkdownCodeBlock(QWidget* parent = nullptr);

    // `code` is what the button copies; `shown` what the card draws: all of it, or a part.
    void setBlock(const std::optional<QString>& language, const QString& code, const QString& shown,
                  const MacMarkdownStyle& style);
    // The language as shown: lower case, "code" when there is none.
    static QString languageLabel(const std::optional<QString>& language);

    const QString& code() const { return m_code; }
    bool isCopied() const { return m_copied; }
    MacCopyButton* copyButton() const { return m_copy; }
    MacSelectableText* codeText() const { return m_text; }
    SidewaysScroller* scroller() const { return m_scroller; }
    QString shownLanguage() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void copy();
    void setCopied(bool copied);
    void restyle();

    MacMarkdownStyle m_style;
    QString m_code;
    bool m_copied = false;
    QWidget* m_header = nullptr;
    DecorativeLabel* m_language = nullptr;
    MacCopyButton* m_copy = nullptr;
    MacSelectableText* m_text = nullptr;
    SidewaysScroller* m_scroller = nullptr;
};
