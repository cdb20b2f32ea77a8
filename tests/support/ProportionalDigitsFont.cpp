#include "ProportionalDigitsFont.h"

#include <QApplication>
#include <QByteArray>
#include <QFontDatabase>
#include <QList>
#include <QtEndian>

namespace {

constexpr int UnitsPerEm = 1000;
constexpr int Ascender = 800;
constexpr int Descender = -200;
constexpr int Digits = 10;
constexpr int GlyphCount = Digits + 1;  // .notdef first
const QString Family = QStringLiteral("Corvane Proportional Digits");

// Big-endian writer of the tables.
class Table {
public:
    Table& u16(int value)
    {
        const quint16 big = qToBigEndian(quint16(value));
        m_bytes.append(reinterpret_cast<const char*>(&big), 2);
        return *this;
    }
    Table& u32(quint32 value)
    {
        const quint32 big = qToBigEndian(value);
        m_bytes.append(reinterpret_cast<const char*>(&big), 4);
        return *this;
    }
    Table& zeros(int count)
    {
        m_bytes.append(count, '\0');
        return *this;
    }
    Table& bytes(const QByteArray& bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }
    const QByteArray& data() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

int advanceOf(int glyph)
{
    return glyph == 0 ? 500 : proportionalDigitAdvance(glyph - 1);
}

// A box from the side bearing of 50 to 50 before the advance, from the baseline to 700 up.
QByteArray boxGlyph(int advance)
{
    const int left = 50;
    const int right = advance - 50;
    Table glyph;
    glyph.u16(1).u16(left).u16(0).u16(right).u16(700);  // one contour and its bounds
    glyph.u16(3).u16(0);                                 // last point 3, no instructions
    glyph.bytes(QByteArray(4, '\x01'));                  // four points on the curve; then x and y steps
    for (const int dx : {left, right - left, 0, left - right})
        glyph.u16(dx);
    for (const int dy : {0, 0, 700, 0})
        glyph.u16(dy);
    return glyph.data();
}

QByteArray head()
{
    Table t;
    t.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0x0009).u16(UnitsPerEm);
    t.zeros(16);                          // created, modified
    t.u16(0).u16(0).u16(1000).u16(700);  // bounds
    t.u16(0).u16(8).u16(2).u16(0).u16(0);  // style, smallest size, direction, short offsets, format
    return t.data();
}

QByteArray hhea()
{
    Table t;
    t.u32(0x00010000).u16(Ascender).u16(quint16(Descender)).u16(0).u16(1000).u16(0).u16(50).u16(1000);
    t.u16(1).u16(0).u16(0).zeros(8).u16(0).u16(GlyphCount);
    return t.data();
}

QByteArray maxp()
{
    Table t;
    t.u32(0x00010000).u16(GlyphCount).u16(4).u16(1).u16(0).u16(0).u16(2).zeros(16);
    return t.data();
}

QByteArray os2()
{
    Table t;
    t.u16(1).u16(600).u16(400).u16(5).u16(0);  // version, average width, weight, width, embedding
    t.zeros(16);                                // subscript and superscript
    t.u16(50).u16(250).u16(0).zeros(10);        // strikeout, class, panose
    t.u32(1).u32(0).u32(0).u32(0);              // Basic Latin
    t.bytes("CRVN").u16(0x40).u16(u'0').u16(u'9');
    t.u16(Ascender).u16(quint16(Descender)).u16(0).u16(Ascender).u16(-Descender);
    t.u32(1).u32(0);  // Latin 1
    return t.data();
}

QByteArray hmtx()
{
    Table t;
    for (int glyph = 0; glyph < GlyphCount; ++glyph)
        t.u16(advanceOf(glyph)).u16(glyph == 0 ? 0 : 50);
    return t.data();
}

// Digits 0 to 9 are glyphs 1 to 10.
QByteArray cmap()
{
    Table t;
    t.u16(0).u16(1).u16(3).u16(1).u32(12);
    t.u16(4).u16(32).u16(0).u16(4).u16(4).u16(1).u16(0);  // format 4, two segments
    t.u16(u'9').u16(0xFFFF).u16(0);                        // ends, pad
    t.u16(u'0').u16(0xFFFF);                               // starts
    t.u16(quint16(1 - u'0')).u16(1);                       // deltas
    t.u16(0).u16(0);                                       // no range offsets
    return t.data();
}

QByteArray post()
{
    Table t;
    t.u32(0x00030000).u32(0).u16(quint16(-100)).u16(50).zeros(20);
    return t.data();
}

QByteArray name()
{
    const QList<std::pair<int, QString>> names{
        {1, Family}, {2, QStringLiteral("Regular")}, {4, Family}, {6, QStringLiteral("CorvaneProportionalDigits")}};
    Table records;
    Table strings;
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (const QChar c : text)
            utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        records.u16(3).u16(1).u16(0x409).u16(id).u16(int(utf16.size())).u16(int(strings.data().size()));
        strings.bytes(utf16);
    }
    Table t;
    t.u16(0).u16(int(names.size())).u16(6 + 12 * int(names.size())).bytes(records.data()).bytes(strings.data());
    return t.data();
}

QByteArray font()
{
    QByteArray glyf;
    Table loca;
    loca.u16(0).u16(0);  // .notdef draws nothing
    for (int glyph = 1; glyph < GlyphCount; ++glyph) {
        glyf.append(boxGlyph(advanceOf(glyph)));
        loca.u16(int(glyf.size() / 2));
    }
    // Tables in the order of their tags.
    const QList<std::pair<QByteArray, QByteArray>> tables{
        {"OS/2", os2()}, {"cmap", cmap()},   {"glyf", glyf},   {"head", head()}, {"hhea", hhea()},
        {"hmtx", hmtx()}, {"loca", loca.data()}, {"maxp", maxp()}, {"name", name()}, {"post", post()},
    };
    Table directory;
    directory.u32(0x00010000).u16(int(tables.size())).u16(128).u16(3).u16(int(tables.size()) * 16 - 128);
    quint32 offset = 12 + 16 * quint32(tables.size());
    QByteArray bodies;
    for (const auto& [tag, body] : tables) {
        directory.bytes(tag).u32(0).u32(offset).u32(quint32(body.size()));
        QByteArray padded = body;
        padded.append((4 - padded.size() % 4) % 4, '\0');
        bodies.append(padded);
        offset += quint32(padded.size());
    }
    return directory.data() + bodies;
}

}  // namespace

int proportionalDigitAdvance(int digit)
{
    // 0 widest, 1 narrowest, the others between and all different.
    constexpr int advances[Digits] = {900, 300, 620, 640, 660, 680, 700, 560, 720, 740};
    return advances[digit];
}

QString proportionalDigitsFamily()
{
    static const bool added = QFontDatabase::addApplicationFontFromData(font()) >= 0;
    return added ? Family : QString();
}

ProportionalDigitsApplicationFont::ProportionalDigitsApplicationFont()
    : m_saved(QApplication::font())
{
    QFont font = m_saved;
    font.setFamilies({proportionalDigitsFamily()});
    QApplication::setFont(font);
}

ProportionalDigitsApplicationFont::~ProportionalDigitsApplicationFont()
{
    QApplication::setFont(m_saved);
}
