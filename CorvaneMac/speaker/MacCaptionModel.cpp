#include "speaker/MacCaptionModel.h"

MacCaptionModel::MacCaptionModel(QObject* parent)
    : QObject(parent)
{
}
