#pragma once

#include <QString>

class QWidget;

// Asks the widget for its tooltip as resting the pointer on it does, and gives the text the tooltip
// then shows as a reader sees it: a text shown as rich text read as a document, plain text as it
// is. Empty when no tooltip shows. The tooltip is hidden again first.
QString shownToolTip(QWidget* widget);

// The tooltip on screen now, as a reader sees it; empty when none shows.
QString visibleToolTip();
