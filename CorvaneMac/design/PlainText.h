#pragma once

#include <QString>

class QWidget;

// Texts from the hub or the user reach tooltips, labels, buttons and menus as the texts they are:
// never read as rich text, and never with an "&" taken for a keyboard mnemonic. Labels do it by
// their plain text format; these do it for the rest.

// The text of a button or menu item that shows `text` as it is: each "&" doubled, so that it
// stays an ampersand, marks no mnemonic, and is read aloud.
QString literalAmpersands(const QString& text);

// Sets the widget's tooltip, which then shows the text as it is: Qt would otherwise guess that a
// text with a tag in its first line is rich text and lay it out. toolTip() keeps the text, so
// assistive technologies read it unchanged.
void setPlainToolTip(QWidget* widget, const QString& text);

// The tooltip text that shows `text` as it is, for a place that reads tooltips as rich text when
// they look like it (empty stays empty).
QString plainToolTipText(const QString& text);
