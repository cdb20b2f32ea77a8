/*
 * Lets GoogleTest print these records in words; a test comparing them includes this, or gets their
 * raw bytes.
 */
#pragma once

#include "content/MacMarkdownBlock.h"
#include "content/MacStyledText.h"

#include <ostream>

// Readable failure messages for the markdown records.

void PrintTo(const MacMarkdownBlock& block, std::ostream* out);
void PrintTo(const MacMarkdownLink& link, std::ostream* out);
void PrintTo(const MacStyledRun& run, std::ostream* out);
void PrintTo(const MacStyledText& text, std::ostream* out);
