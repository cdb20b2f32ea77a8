#pragma once

#include "attentionviews/detail/AnswerRow.h"

// One option of an agent's question on the needs page: the option's text and an arrow, on a fill
// that lightens under the pointer; the arrow takes the theme's accent ink while hovered when accent
// colours are on. It stays clickable in a panel that lets clicks through elsewhere.
class MacAttentionOptionButton final : public AnswerRow {
    Q_OBJECT

public:
    // `position` is the option's place among the question's options, 0 for the first.
    MacAttentionOptionButton(const QString& option, qsizetype position, QWidget* parent = nullptr);

    static AnswerRowFace face(const AnswerRowState& state, const MacControlEnvironment& environment);
};
