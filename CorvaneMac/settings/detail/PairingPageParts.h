#pragma once

#include "design/MacButton.h"
#include "design/MacTextLabel.h"

#include <QWidget>

class QBoxLayout;
class QLineEdit;

// The pieces the pairing page is built of.
namespace PairingPageParts {

inline constexpr int Spacing = 8;

// A column of children, `spacing` apart, without margins.
QWidget* column(int spacing);
// A button that tests and the panel's focus find by `identifier`, named by its text.
MacButton* namedButton(const QString& text, MacButtonStyle style, const QString& identifier);
// A field named `name` for accessibility and as its placeholder; `secret`: a password field whose
// text input methods keep to themselves.
QLineEdit* field(const QString& identifier, const QString& name, bool secret);
// The card of a stored hub address awaiting confirmation, showing it in `address`.
QWidget* savedHubCard(MacTextLabel* address);
// The content of the "Get a pairing link" disclosure: where a pairing link comes from.
QWidget* pairHelp();

// A caption over a field: the field carries the same name, so screen readers pass over it.
class FieldCaption final : public MacTextLabel {
    Q_OBJECT

public:
    explicit FieldCaption(const QString& text);
};

// The "Pairing…" row, read as one element.
class ProgressRow final : public QWidget {
    Q_OBJECT

public:
    ProgressRow();
};

// The footer: the forget button and the action buttons on one row while they fit, else the forget
// button over the action buttons, which stay at the trailing edge.
class FooterRow final : public QWidget {
    Q_OBJECT

public:
    FooterRow(QWidget* forget, QWidget* actions);

    bool isOneRow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void arrange(int width);

    QBoxLayout* m_layout;
    QWidget* m_forget;
    QWidget* m_actions;
};

}  // namespace PairingPageParts
