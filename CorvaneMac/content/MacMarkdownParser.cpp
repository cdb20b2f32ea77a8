#include "content/MacMarkdownParser.h"

#include "content/MacMarkdownLines.h"
#include "content/MarkdownCaches.h"
#include "content/MarkdownInlineText.h"

using namespace Qt::StringLiterals;

namespace MacMarkdownParser {

namespace {

constexpr qsizetype TextCacheCapacity = 256;
constexpr qsizetype InlineCacheCapacity = 512;

// The block grammar over the lines of one text: the first rule that applies to a line wins.
class BlockReader
{
public:
    explicit BlockReader(const MarkdownCharacters& text) : m_text(text)
    {
        for (qsizetype from = 0;;) {
            const qsizetype lineBreak = m_text.find(u'\n', from, m_text.size());
            m_lines.push_back({from, lineBreak});
            if (lineBreak == m_text.size())
                break;
            from = lineBreak + 1;
        }
    }

    QList<MacMarkdownBlock> read()
    {
        for (qsizetype at = 0; at < lineCount();)
            at = readBlock(at);
        return std::move(m_blocks);
    }

private:
    qsizetype lineCount() const { return qsizetype(m_lines.size()); }
    CharacterSpan line(qsizetype at) const { return m_lines[size_t(at)]; }
    CharacterSpan trimmed(qsizetype at) const { return m_text.blankTrimmed(line(at)); }

    template<typename Block>
    void append(Block block)
    {
        m_blocks.append(MacMarkdownBlock{std::move(block)});
    }

    // The lines [from, to) joined with "\n": the text between them, as the lines are contiguous.
    QString joinedLines(qsizetype from, qsizetype to) const
    {
        if (from >= to)
            return {};
        return m_text.text({line(from).begin, line(to - 1).end});
    }

    qsizetype readBlock(qsizetype at)
    {
        if (trimmed(at).isEmpty())
            return at + 1;
        if (const std::optional<OpeningFence> fence = openingFence(m_text, line(at)))
            return readCodeBlock(at, *fence);
        if (isRule(m_text, trimmed(at))) {
            append(MacMarkdownBlock::Rule{});
            return at + 1;
        }
        if (const std::optional<HeadingLine> heading = headingLine(m_text, trimmed(at))) {
            append(MacMarkdownBlock::Heading{heading->level, m_text.text(heading->text)});
            return at + 1;
        }
        if (std::optional<std::vector<CharacterSpan>> headers = tableStart(m_text, m_lines, at))
            return readTable(at, *headers);
        if (isQuote(m_text, line(at)))
            return readQuote(at);
        if (bulletItem(m_text, line(at)))
            return readList<MacMarkdownBlock::BulletList>(at, bulletItem);
        if (numberedItem(m_text, line(at)))
            return readList<MacMarkdownBlock::NumberedList>(at, numberedItem);
        return readParagraph(at);
    }

    // An unclosed fence takes the rest of the text.
    qsizetype readCodeBlock(qsizetype at, const OpeningFence& fence)
    {
        qsizetype closing = at + 1;
        while (closing < lineCount() && !isClosingFence(m_text, line(closing), fence))
            ++closing;
        std::optional<QString> language;
        if (fence.language)
            language = m_text.text(*fence.language);
        append(MacMarkdownBlock::CodeBlock{std::move(language), joinedLines(at + 1, closing)});
        return std::min(closing + 1, lineCount());
    }

    // Rows run to the first line without a "|"; each keeps as many cells as there are headers,
    // padded with empty cells.
    qsizetype readTable(qsizetype at, const std::vector<CharacterSpan>& headerCells)
    {
        MacMarkdownBlock::Table table;
        for (const CharacterSpan& cell : headerCells)
            table.headers.append(m_text.text(cell));
        qsizetype row = at + 2;
        for (; row < lineCount(); ++row) {
            const std::vector<CharacterSpan> cells = tableRowCells(m_text, line(row));
            if (cells.empty())
                break;
            QStringList texts;
            for (qsizetype column = 0; column < table.headers.size(); ++column)
                texts.append(column < qsizetype(cells.size()) ? m_text.text(cells[size_t(column)]) : QString());
            table.rows.append(texts);
        }
        append(std::move(table));
        return row;
    }

    qsizetype readQuote(qsizetype at)
    {
        MacMarkdownBlock::Blockquote quote;
        for (; at < lineCount() && isQuote(m_text, line(at)); ++at)
            quote.lines.append(m_text.text(stripQuote(m_text, line(at))));
        append(std::move(quote));
        return at;
    }

    template<typename List, typename Classify>
    qsizetype readList(qsizetype at, Classify classify)
    {
        List list;
        for (; at < lineCount(); ++at) {
            auto item = classify(m_text, line(at));
            if (!item)
                break;
            list.items.append(*std::move(item));
        }
        append(std::move(list));
        return at;
    }

    qsizetype readParagraph(qsizetype at)
    {
        qsizetype end = at + 1;
        while (end < lineCount() && !endsParagraph(end))
            ++end;
        append(MacMarkdownBlock::Paragraph{joinedLines(at, end)});
        return end;
    }

    bool endsParagraph(qsizetype at) const
    {
        return trimmed(at).isEmpty() || openingFence(m_text, line(at)) || isRule(m_text, trimmed(at))
            || headingLine(m_text, trimmed(at)) || isQuote(m_text, line(at)) || bulletItem(m_text, line(at))
            || numberedItem(m_text, line(at)) || tableStart(m_text, m_lines, at);
    }

    const MarkdownCharacters& m_text;
    std::vector<CharacterSpan> m_lines;
    QList<MacMarkdownBlock> m_blocks;
};

struct Caches {
    QMutex lock;
    FirstInFirstOutCache<QString, QList<MacMarkdownBlock>> blocks{TextCacheCapacity};
    FirstInFirstOutCache<QString, QList<MacMarkdownLink>> links{TextCacheCapacity};
    LeastRecentlyUsedCache<InlineCacheKey, MacStyledText> styledInline{InlineCacheCapacity};
};

// Made on first use and kept for the life of the process.
Caches& caches()
{
    static Caches instance;
    return instance;
}

}  // namespace

QList<MacMarkdownBlock> parseBlocks(QStringView text)
{
    if (!text.contains(u'\r')) {
        const MarkdownCharacters characters(text);
        return BlockReader(characters).read();
    }
    QString normalized = text.toString();
    normalized.replace(u"\r\n"_s, u"\n"_s);
    normalized.replace(u'\r', u'\n');
    const MarkdownCharacters characters(normalized);
    return BlockReader(characters).read();
}

QList<MacMarkdownBlock> blocks(const QString& text)
{
    {
        const CacheLocker locked(&caches().lock);
        if (std::optional<QList<MacMarkdownBlock>> cached = caches().blocks.find(text))
            return *std::move(cached);
    }
    QList<MacMarkdownBlock> parsed = parseBlocks(text);
    const CacheLocker locked(&caches().lock);
    caches().blocks.insert(text, parsed);
    return parsed;
}

QList<MacMarkdownLink> linksIn(const QList<MacMarkdownBlock>& blocks)
{
    QSet<QString> seen;
    QList<MacMarkdownLink> found;
    for (const MacMarkdownBlock& block : blocks)
        for (const QString& text : block.inlineTexts())
            collectLinks(text, seen, found);
    return found;
}

QList<MacMarkdownLink> links(const QString& text)
{
    {
        const CacheLocker locked(&caches().lock);
        if (std::optional<QList<MacMarkdownLink>> cached = caches().links.find(text))
            return *std::move(cached);
    }
    QList<MacMarkdownLink> found = linksIn(blocks(text));
    const CacheLocker locked(&caches().lock);
    caches().links.insert(text, found);
    return found;
}

QMutex& cacheLock()
{
    return caches().lock;
}

std::optional<MacStyledText> cachedInline(const CacheLocker& locked, const InlineCacheKey& key)
{
    Q_ASSERT(locked.mutex() == &caches().lock);
    return caches().styledInline.find(key);
}

void storeInline(const CacheLocker& locked, const InlineCacheKey& key, const MacStyledText& text)
{
    Q_ASSERT(locked.mutex() == &caches().lock);
    caches().styledInline.insert(key, text);
}

MacStyledText cachedStyledInline(const QString& source, const MacInlineStyle& style, bool isUserBubble,
                                 const QString& themeHex, bool accentColours)
{
    const InlineCacheKey key = InlineCacheKey::of(source, style, isUserBubble, themeHex, accentColours);
    {
        const CacheLocker locked(&cacheLock());
        if (std::optional<MacStyledText> cached = cachedInline(locked, key))
            return *std::move(cached);
    }
    MacStyledText styled = styledInline(source, style);
    const CacheLocker locked(&cacheLock());
    storeInline(locked, key, styled);
    return styled;
}

}  // namespace MacMarkdownParser
