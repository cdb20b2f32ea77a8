#pragma once

#include "design/MacControlState.h"

#include <QWidget>

class MacButton;
class QLineEdit;
class SymbolGlyph;

// The threads page's search field: a magnifier, the text field ("threads-search") and, while
// anything is typed, a Clear button, on a rounded control fill whose border takes the theme's focus
// colour while the field has the focus. It shows the text its owner gives it and reports edits.
class ThreadsSearchField final : public QWidget {
    Q_OBJECT

public:
    explicit ThreadsSearchField(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    MacButton* clearButton() const { return m_clear; }
    // Shows text without reporting it as an edit; the cursor stays where it is when unchanged.
    void setText(const QString& text);

    QSize sizeHint() const override;

Q_SIGNALS:
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshEnvironment();

    SymbolGlyph* m_magnifier;
    QLineEdit* m_field;
    MacButton* m_clear;
    MacControlEnvironment m_environment;
};
