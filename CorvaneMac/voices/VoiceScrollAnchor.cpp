/*
 * Tags a container with an anchor string held as a dynamic property, and finds it again by
 * comparing that property across the widgets below a root.
 */
#include "voices/VoiceScrollAnchor.h"

#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* AnchorProperty = "voiceScrollAnchor";

}  // namespace

namespace VoiceScrollAnchor {

void set(QWidget* container, const QString& anchor)
{
    container->setProperty(AnchorProperty, anchor);
}

QWidget* find(QWidget* root, const QString& anchor)
{
    // The search is recursive but leaves out root itself.
    const QList<QWidget*> parts = root->findChildren<QWidget*>();
    for (QWidget* part : parts) {
        if (part->property(AnchorProperty).toString() == anchor)
            return part;
    }
    return nullptr;
}

}  // namespace VoiceScrollAnchor
