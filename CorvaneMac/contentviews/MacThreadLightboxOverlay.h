#pragma once

#include "threads/MacThreadLightboxItem.h"

#include <QWidget>

#include <chrono>

class LightboxImageArea;
class LightboxLabel;
class MacButton;
class MacCopyButton;

// One image of a thread shown large over the thread: a dark backdrop, a toolbar with the title
// (cut in the middle), zoom out and in with the percentage, a copy button and a close button, and
// the image fitted to the space below, zoomable from 100 % to 400 % in steps of 50 % by the buttons
// and by a double click (to 200 %, or back to 100 % from 150 % on). "Copy" puts the image itself
// on the clipboard and reads "Copied" for CopiedFor; every press starts its own reset, which dies
// with the overlay. It asks to close on the close button and on a click on the backdrop; the
// presenter then removes it, so every opening starts at 100 %. It handles no keys.
class MacThreadLightboxOverlay final : public QWidget {
    Q_OBJECT

public:
    static constexpr double MinimumZoom = 1.0;
    static constexpr double MaximumZoom = 4.0;
    static constexpr std::chrono::milliseconds CopiedFor{1500};

    explicit MacThreadLightboxOverlay(MacThreadLightboxItem item, QWidget* parent = nullptr);

    const MacThreadLightboxItem& item() const { return m_item; }
    double zoom() const { return m_zoom; }
    bool isCopied() const { return m_copied; }

    // The next zoom of each control: half steps rounded to hundredths, within 1 to 4.
    static double zoomedIn(double zoom);
    static double zoomedOut(double zoom);
    static double doubleClicked(double zoom);
    // The zoom in whole percent, "100%" to "400%".
    static QString percentText(double zoom);

    void zoomIn();
    void zoomOut();
    void toggleZoom();

    MacButton* zoomOutButton() const { return m_zoomOut; }
    MacButton* zoomInButton() const { return m_zoomIn; }
    MacCopyButton* copyButton() const { return m_copy; }
    MacButton* closeButton() const { return m_close; }
    LightboxLabel* titleLabel() const { return m_title; }
    LightboxLabel* percentLabel() const { return m_percent; }
    LightboxImageArea* imageArea() const { return m_area; }
    QWidget* toolbar() const { return m_toolbar; }

Q_SIGNALS:
    // The close action: the close button or a click on the backdrop.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void buildToolbar();
    void setZoom(double zoom);
    void copy();
    void setCopied(bool copied);

    MacThreadLightboxItem m_item;
    double m_zoom = MinimumZoom;
    bool m_copied = false;
    QWidget* m_toolbar = nullptr;
    LightboxLabel* m_title = nullptr;
    LightboxLabel* m_percent = nullptr;
    MacButton* m_zoomOut = nullptr;
    MacButton* m_zoomIn = nullptr;
    MacCopyButton* m_copy = nullptr;
    MacButton* m_close = nullptr;
    LightboxImageArea* m_area = nullptr;
};
