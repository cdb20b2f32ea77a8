#pragma once

#include <QStringList>

#include <gtest/gtest.h>

class QWidget;

// Reads the accessibility tree under a widget as a screen reader does and lists each visible
// control it could not use: a control role without a name, or a widget that takes keyboard focus
// but is read as no control at all. Each entry names the control's place ("PushButton ""
// MacButton#mute") and what is wrong. Empty when every control is named.
QStringList unnamedControls(QWidget* root);

// For EXPECT_TRUE: fails listing unnamedControls(root), one a line.
::testing::AssertionResult everyControlNamed(QWidget* root);
