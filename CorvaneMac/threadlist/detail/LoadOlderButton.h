#pragma once

#include "design/MacButton.h"

class MacProgressGlyph;

// The load-older control: "Load older" after a down arrow, or, while older threads load, the
// progress glyph before "Loading older…", disabled.
class LoadOlderButton final : public MacButton {
    Q_OBJECT

public:
    explicit LoadOlderButton(QWidget* parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    MacProgressGlyph* glyph() const { return m_glyph; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeGlyph();

    MacProgressGlyph* m_glyph;
    bool m_loading = false;
};
