#include "content/MacMarkdownParser.h"

#include "content/MacMarkdownLines.h"
#include "content/MarkdownCaches.h"
#include "content/MarkdownInlineText.h"
#include "platform/OffMainThread.h"

#include <QMutex>

using namespace Qt::StringLiterals;

namespace MacMarkdownParser {

namespace {

constexpr qsizetype TextCacheCapacity = 256;
constexpr qsizetype InlineCacheCapacity = 512;

// The block grammar over the lines of one text: the first rule that applies to a line wins.
//
// A line break is always a character of its own, so lines are cut at code units and each line is
// segmented into characters only when a rule first looks at it; lines behind the block being read
// are never looked at again and are let go, so memory follows the longest block, not the text.
class BlockReader
{
public:
    explicit BlockReader(QStringView text) : m_text(text)
    {
        for (qsizetype from = 0;;) {
            const qsizetype lineBreak = text.indexOf(u'\n', from);
            m_lines.push_back({from, lineBreak < 0 ? text.size() : lineBreak, std::nullopt});
            if (lineBreak < 0)
                break;
            from = lineBreak + 1;
        }
    }

    QList<MacMarkdownBlock> read()
    {
        for (qsizetype at = 0; at < lineCount();) {
            const qsizetype next = readBlock(at);
            for (; at < next; ++at)
                m_lines[size_t(at)].characters.reset();
        }
        return std::move(m_blocks);
    }

private:
    struct Line {
        qsizetype begin = 0;  // code-unit offsets in the text
        qsizetype end = 0;
        std::optional<MarkdownCharacters> characters;
    };

    qsizetype lineCount() const { return qsizetype(m_lines.size()); }

    const MarkdownCharacters& text(qsizetype at)
    {
        Line& line = m_lines[size_t(at)];
        if (!line.characters)
            line.characters.emplace(m_text.sliced(line.begin, line.end - line.begin));
        return *line.characters;
    }
    CharacterSpan line(qsizetype at) { return text(at).all(); }
    CharacterSpan trimmed(qsizetype at) { return text(at).blankTrimmed(line(at)); }
    std::optional<std::vector<CharacterSpan>> tableStartAt(qsizetype at)
    {
        if (at + 1 >= lineCount())
            return std::nullopt;
        return tableStart(text(at), text(at + 1));
    }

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
        const qsizetype begin = m_lines[size_t(from)].begin;
        return m_text.sliced(begin, m_lines[size_t(to) - 1].end - begin).toString();
    }

    qsizetype readBlock(qsizetype at)
    {
        if (trimmed(at).isEmpty())
            return at + 1;
        if (const std::optional<OpeningFence> fence = openingFence(text(at), line(at)))
            return readCodeBlock(at, *fence);
        if (isRule(text(at), trimmed(at))) {
            append(MacMarkdownBlock::Rule{});
            return at + 1;
        }
        if (const std::optional<HeadingLine> heading = headingLine(text(at), trimmed(at))) {
            append(MacMarkdownBlock::Heading{heading->level, text(at).text(heading->text)});
            return at + 1;
        }
        if (const std::optional<std::vector<CharacterSpan>> headers = tableStartAt(at))
            return readTable(at, *headers);
        if (isQuote(text(at), line(at)))
            return readQuote(at);
        if (bulletItem(text(at), line(at)))
            return readList<MacMarkdownBlock::BulletList>(at, bulletItem);
        if (numberedItem(text(at), line(at)))
            return readList<MacMarkdownBlock::NumberedList>(at, numberedItem);
        return readParagraph(at);
    }

    // An unclosed fence takes the rest of the text.
    qsizetype readCodeBlock(qsizetype at, const OpeningFence& fence)
    {
        std::optional<QString> language;
        if (fence.language)
            language = text(at).text(*fence.language);
        qsizetype closing = at + 1;
        while (closing < lineCount() && !isClosingFence(text(closing), line(closing), fence))
            ++closing;
        append(MacMarkdownBlock::CodeBlock{std::move(language), joinedLines(at + 1, closing)});
        return std::min(closing + 1, lineCount());
    }

    // Rows run to the first line without a "|"; each keeps as many cells as there are headers,
    // padded with empty cells.
    qsizetype readTable(qsizetype at, const std::vector<CharacterSpan>& headerCells)
    {
        MacMarkdownBlock::Table table;
        for (const CharacterSpan& cell : headerCells)
            table.headers.append(text(at).text(cell));
        qsizetype row = at + 2;
        for (; row < lineCount(); ++row) {
            const std::vector<CharacterSpan> cells = tableRowCells(text(row), line(row));
            if (cells.empty())
                break;
            QStringList texts;
            for (qsizetype column = 0; column < table.headers.size(); ++column)
                texts.append(column < qsizetype(cells.size()) ? text(row).text(cells[size_t(column)]) : QString());
            table.rows.append(texts);
        }
        append(std::move(table));
        return row;
    }

    qsizetype readQuote(qsizetype at)
    {
        MacMarkdownBlock::Blockquote quote;
        for (; at < lineCount() && isQuote(text(at), line(at)); ++at)
            quote.lines.append(text(at).text(stripQuote(text(at), line(at))));
        append(std::move(quote));
        return at;
    }

    template<typename List, typename Classify>
    qsizetype readList(qsizetype at, Classify classify)
    {
        List list;
        for (; at < lineCount(); ++at) {
            auto item = classify(text(at), line(at));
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

    bool endsParagraph(qsizetype at)
    {
        return trimmed(at).isEmpty() || openingFence(text(at), line(at)) || isRule(text(at), trimmed(at))
            || headingLine(text(at), trimmed(at)) || isQuote(text(at), line(at)) || bulletItem(text(at), line(at))
            || numberedItem(text(at), line(at)) || tableStartAt(at);
    }

    QStringView m_text;
    std::vector<Line> m_lines;
    QList<MacMarkdownBlock> m_blocks;
};

struct Caches {
    QMutex lock;
    FirstInFirstOutCache<QString, QList<MacMarkdownBlock>> blocks{TextCacheCapacity};
    FirstInFirstOutCache<QString, QList<MacMarkdownLink>> links{TextCacheCapacity};
    LeastRecentlyUsedCache<InlineCacheKey, MacStyledText> styledInline{InlineCacheCapacity};
};

using CacheLocker = QMutexLocker<QMutex>;

// Made on first use and kept for the life of the process.
Caches& caches()
{
    static Caches instance;
    return instance;
}

// The value a cache keeps for a key. Only finding the entry filed under the key's hash holds the
// lock: the key was hashed before, and is told apart from another of the same hash after, as a
// long text takes milliseconds to hash or compare, and a view on the main thread may be waiting.
template<typename Cache, typename Key>
auto cached(Cache& cache, const HashedKey<Key>& key)
{
    auto entry = [&] {
        const CacheLocker locked(&caches().lock);
        return cache.find(key.hash);
    }();
    return entry ? std::move(*entry).valueFor(key) : std::nullopt;
}

// Files a value for a key; what it evicts is let go of away from the main thread, as a long
// text's blocks take long to free.
template<typename Cache, typename Key, typename Value>
void store(Cache& cache, const HashedKey<Key>& key, const Value& value)
{
    const CacheLocker locked(&caches().lock);
    if (std::optional<Value> evicted = cache.insert(key, value))
        releaseOffMainThread(*std::move(evicted));
}

void storeStyled(const HashedKey<InlineCacheKey>& key, const MacStyledText& text)
{
    const CacheLocker locked(&caches().lock);
    caches().styledInline.insert(key, text);
}

}  // namespace

QList<MacMarkdownBlock> parseBlocks(QStringView text)
{
    if (!text.contains(u'\r'))
        return BlockReader(text).read();
    QString normalized = text.toString();
    normalized.replace(u"\r\n"_s, u"\n"_s);
    normalized.replace(u'\r', u'\n');
    return BlockReader(normalized).read();
}

QList<MacMarkdownBlock> blocks(const QString& text)
{
    const auto key = HashedKey<QString>::of(text);
    if (std::optional<QList<MacMarkdownBlock>> found = cached(caches().blocks, key))
        return *std::move(found);
    QList<MacMarkdownBlock> parsed = parseBlocks(text);
    store(caches().blocks, key, parsed);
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
    const auto key = HashedKey<QString>::of(text);
    if (std::optional<QList<MacMarkdownLink>> found = cached(caches().links, key))
        return *std::move(found);
    QList<MacMarkdownLink> found = linksIn(blocks(text));
    store(caches().links, key, found);
    return found;
}

std::optional<MacStyledText> cachedInline(const InlineCacheKey& key)
{
    return cached(caches().styledInline, HashedKey<InlineCacheKey>::of(key));
}

void storeInline(const InlineCacheKey& key, const MacStyledText& text)
{
    storeStyled(HashedKey<InlineCacheKey>::of(key), text);
}

MacStyledText cachedStyledInline(const QString& source, const MacInlineStyle& style, bool isUserBubble,
                                 const QString& themeHex, bool accentColours)
{
    const auto key = HashedKey<InlineCacheKey>::of(InlineCacheKey::of(source, style, isUserBubble, themeHex, accentColours));
    if (std::optional<MacStyledText> found = cached(caches().styledInline, key))
        return *std::move(found);
    MacStyledText styled = styledInline(source, style);
    storeStyled(key, styled);
    return styled;
}

}  // namespace MacMarkdownParser
