#pragma once

#include "content/MacMarkdownBlock.h"
#include "content/MacMarkdownInline.h"

#include <QList>
#include <QString>

#include <optional>

// The markdown dialect of thread messages: recognised line by line into flat blocks (a block
// never nests another; quotes hold plain lines; list items are single lines; indentation is
// ignored), with every construct that does not match exactly kept as paragraph text. Parsing never
// fails; characters are user-perceived characters.
//
// Parsed blocks, links and styled inline texts are memoised process-wide behind one lock and may
// be used from any thread. The lock is held only to find or file an entry under a hash, never
// while parsing, hashing or comparing texts.
namespace MacMarkdownParser {

// The blocks of a text, parsed once per distinct text (256 texts kept, first in, first out).
QList<MacMarkdownBlock> blocks(const QString& text);
// The uncached parse.
QList<MacMarkdownBlock> parseBlocks(QStringView text);

// The bracketed links of a message's blocks, one per distinct target with the label of its first
// appearance, in order (256 texts kept, first in, first out). Code blocks hold none.
QList<MacMarkdownLink> links(const QString& text);
// The uncached extraction from parsed blocks.
QList<MacMarkdownLink> linksIn(const QList<MacMarkdownBlock>& blocks);

// The styled text stored under the key (which counts as a use), or nothing.
std::optional<MacStyledText> cachedInline(const InlineCacheKey& key);
// Stores a styled text; beyond 512 keys the least recently used goes.
void storeInline(const InlineCacheKey& key, const MacStyledText& text);

// The styled form of an inline text as a view draws it: looked up under the lock, styled outside
// it on a miss, then stored. The bubble side, theme hex and accent switch only tell cache entries
// apart.
MacStyledText cachedStyledInline(const QString& source, const MacInlineStyle& style, bool isUserBubble,
                                 const QString& themeHex, bool accentColours);

}  // namespace MacMarkdownParser
