#include "update/MacSelfUpdater.h"

#include <QCoreApplication>

#include <utility>

MacSelfUpdater::MacSelfUpdater(QString installedApplication, QString bundleIdentifier, QObject* parent)
    : QObject(parent), m_installedApplication(std::move(installedApplication)), m_bundleIdentifier(std::move(bundleIdentifier))
{
}

MacSelfUpdater::MacSelfUpdater(QObject* parent)
    : MacSelfUpdater(QCoreApplication::applicationFilePath(), DefaultBundleIdentifier, parent)
{
}
