#pragma once

#include <QFont>
#include <QString>

// A font made for tests whose digits have different advances, as many desktop fonts' digits do
// (the fonts installed here happen to have equal ones): "0" is the widest, "1" the narrowest. Each
// digit is a filled box, so its ink is easy to find in a render; other characters come from the
// fallback fonts. Registered with the application on first use; returns its family name.
QString proportionalDigitsFamily();

// The advance of a digit in font units of an em of 1000.
int proportionalDigitAdvance(int digit);

// While it lives, the application font is the proportional-digits family, at the size it had.
class ProportionalDigitsApplicationFont
{
public:
    ProportionalDigitsApplicationFont();
    ~ProportionalDigitsApplicationFont();
    ProportionalDigitsApplicationFont(const ProportionalDigitsApplicationFont&) = delete;
    ProportionalDigitsApplicationFont& operator=(const ProportionalDigitsApplicationFont&) = delete;

private:
    QFont m_saved;
};
