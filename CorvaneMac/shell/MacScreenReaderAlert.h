#pragma once

#include <QString>

#include <memory>

class QLabel;
class ScreenReaderStatus;

// Tells a running screen reader a short text, as an accessible alert on a label that is never
// shown. Nothing is posted while no screen reader runs. Main thread only.
class MacScreenReaderAlert {
public:
    // `objectName` names the hidden label, so tests and tools can tell the alerts apart.
    explicit MacScreenReaderAlert(const QString& objectName);
    ~MacScreenReaderAlert();

    // Posts `text` when `screenReader` says one runs; says whether it did.
    bool post(const ScreenReaderStatus* screenReader, const QString& text);

private:
    std::unique_ptr<QLabel> m_label;
};
