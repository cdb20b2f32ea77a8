/*
 * Shows one field's unconfirmed message and hides itself when there is none, reading the model at
 * construction and again on each issuesChanged.
 */
#include "voices/MacFieldNote.h"

#include "design/MacTextLabel.h"
#include "voices/detail/ShowIf.h"
#include "voices/VoiceTextStyles.h"

#include <QHBoxLayout>

MacFieldNote::MacFieldNote(MacVoiceSettingsModel* model, MacVoiceSettingsModel::Field field, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_field(std::move(field))
    , m_label(VoiceTextStyles::fixedText(QString(), VoiceTextStyles::CalloutPoints, QFont::Normal, MacPalette::danger))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    connect(m_model, &MacVoiceSettingsModel::issuesChanged, this, &MacFieldNote::refresh);
    // The signal reports later changes alone, so the starting state is read here.
    refresh();
}

QString MacFieldNote::message() const
{
    return m_label->text();
}

void MacFieldNote::refresh()
{
    const std::optional<QString> message = m_model->unconfirmedMessage(m_field);
    // An absent message clears the label too, so message() answers an empty string.
    m_label->setText(message.value_or(QString()));
    showIf(this, message.has_value());
}
