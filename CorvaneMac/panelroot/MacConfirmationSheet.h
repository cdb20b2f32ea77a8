#pragma once

#include "design/MacControlState.h"
#include "shell/MacPanelConfirmation.h"
#include "shell/MacPanelState.h"

#include <QImage>
#include <QWidget>

class Clock;
class MacButton;
class QLabel;
class QScrollArea;

// The sheet of one confirmation request at the bottom of the panel: title, message, target card,
// payload and expiry above a footer with the cancel (safe) and confirm buttons. Everything the hub
// may have written passes the display-text sanitiser. Keyboard focus and the panel state's sheet
// focus follow each other: a new sheet focuses the safe button, a changed sheet focus moves the
// keyboard, and focusing the other button (by click or accessibility) toggles the sheet focus. The
// confirm button is drawn faded while a click is not yet accepted. A new request gets a new view.
class MacConfirmationSheet final : public QWidget {
    Q_OBJECT

public:
    // Room above the sheet's body; the sheet's shadow falls into it.
    static constexpr int TopPadding = 22;

    // `clock` dates the commits; it and `panel` must outlive the sheet.
    MacConfirmationSheet(MacPanelConfirmation sheet, MacPanelState& panel, const Clock& clock,
                         QWidget* parent = nullptr);

    const MacPanelConfirmation& sheet() const { return m_sheet; }
    MacButton* safeButton() const { return m_safe; }
    MacButton* confirmButton() const { return m_confirm; }
    // The height that shows everything without scrolling at this width, top padding included.
    int naturalHeight(int width) const;
    // Whether the focus ring of that button shows now.
    bool showsFocusRing(MacPanelState::SheetFocus focus) const;

    // The kind of a target line: a labelled value, the heading or a plain line.
    enum class TargetRow { key, heading, plain };
    // How each line of a target is shown, in order.
    static QList<TargetRow> targetRows(const QString& target);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildDetails();
    QWidget* buildTarget(const QString& target);
    QWidget* buildFooter();
    void applyEnvironment();
    void focusButton(MacPanelState::SheetFocus focus);
    void keyboardFocusMoved(MacPanelState::SheetFocus focus);
    void updateArmed();
    void placeFocusRings();
    QRectF bodyRect() const;

    const MacPanelConfirmation m_sheet;
    MacPanelState& m_panel;
    const Clock& m_clock;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_details = nullptr;
    QWidget* m_footer = nullptr;
    MacButton* m_safe = nullptr;
    MacButton* m_confirm = nullptr;
    QWidget* m_safeRing = nullptr;
    QWidget* m_confirmRing = nullptr;
    QList<QLabel*> m_secondaryText;
    MacControlEnvironment m_environment;
    QImage m_shadow;
};
