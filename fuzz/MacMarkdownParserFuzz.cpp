// Parses any text as a message and styles every inline text, and the whole text as one, checking
// the invariants the property test checks on random texts.
//
// Input: the message as UTF-8 (invalid sequences read as U+FFFD).

#include "../tests/content/MarkdownInvariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QString> failure = MarkdownInvariants::broken(text)) {
        std::fprintf(stderr, "MacMarkdownParserFuzz: %s\n", qUtf8Printable(*failure));
        std::abort();
    }
    return 0;
}
