#pragma once

#include "design/MacControlState.h"

#include <QImage>
#include <QMargins>
#include <QWidget>

class MacHubModel;
class MacOutputRows;
class MacPanelState;
class MacSymbolLabel;
class MacTextLabel;
class ScreenReaderStatus;

// The speaker picker: the caption "Speaker output", "No speakers connected" while the hub lists no
// device, and the output rows while it lists one or has a speaker, on a raised rounded card at
// most 280 points wide that casts a soft shadow upwards. The card stays clickable while the panel
// lets clicks through, and assistive technologies read the popup as one group. After a choice,
// focus goes back to the speaker section's button when the keyboard made it or a screen reader
// runs.
//
// The widget is the card with room round it for the shadow (shadowRoom()); the host places it so
// and treats pressedOutside() as a click beside the picker. A choice closes the picker from inside
// a row's click: a host that takes the popup away when the panel state closes the picker must hide
// it or delete it later, never delete it at once. The hub model is observed, never owned; the host
// shows the popup only while the hub has a state.
class MacSpeakerPickerPopup final : public QWidget {
    Q_OBJECT

public:
    static constexpr int MaximumWidth = 280;
    static constexpr qreal CornerRadius = 12;

    explicit MacSpeakerPickerPopup(MacHubModel* hub, QWidget* parent = nullptr);

    // How opaque the surface is drawn on a glass level: fully when solid, from 0.88 on glass.
    static double fillOpacity(const MacGlassLevel& glass);

    // The room left round the card for its shadow.
    static QMargins shadowRoom();

    MacOutputRows* rows() const { return m_rows; }
    // The card, in the popup's coordinates.
    QRect card() const;
    MacSymbolLabel* emptyNotice() const { return m_empty; }

Q_SIGNALS:
    // A press landed in the shadow room, beside the card.
    void pressedOutside();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();
    void collapsed(bool fromKeyboard);
    void drawShadow();

    MacHubModel* const m_hub;
    QWidget* m_content;
    MacTextLabel* m_caption;
    MacSymbolLabel* m_empty;
    MacOutputRows* m_rows;
    MacControlEnvironment m_environment;
    QImage m_shadow;
    QRect m_shadowCard;
};
