#pragma once

#include <QString>

#include <memory>

class QWidget;
class ScreenReaderStatus;

// Tells a running screen reader a short text, as an accessible alert that is never shown: an
// object of the alert role, named with the text, that says it is showing. Screen readers over
// AT-SPI speak such an object; bridges that take alert events get one as well. Nothing is posted
// while no screen reader runs. Main thread only.
class MacScreenReaderAlert {
public:
    // `objectName` names the hidden object, so tests and tools can tell the alerts apart.
    explicit MacScreenReaderAlert(const QString& objectName);
    ~MacScreenReaderAlert();

    // Posts `text` when `screenReader` says one runs; says whether it did.
    bool post(const ScreenReaderStatus* screenReader, const QString& text);

private:
    std::unique_ptr<QWidget> m_alert;
};
