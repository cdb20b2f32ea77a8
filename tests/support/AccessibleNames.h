#pragma once

#include <QStringList>

#include <source_location>

class QWidget;

// The controls on screen below `root` (buttons, fields, sliders, check boxes, menus: whatever a
// user can act on) that a screen reader could not name: their accessible name is empty, or their
// role says nothing. Each is described by its class, object name and tool tip, for a failing test
// to print.
QStringList unnamedControls(const QWidget* root);

// A test failure at the caller's line that lists the unnamed controls below `root`, if any.
void expectEveryControlNamed(const QWidget* root, std::source_location where = std::source_location::current());
