// A window of ordinary widgets for the accessibility client's test: a label, a field, a button
// that prints what the field holds, a read-only text, a slider that prints its value and a button
// that is never shown.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(u"Reader sample"_s);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(u"Hello, reader"_s));
    auto* field = new QLineEdit;
    field->setAccessibleName(u"Message"_s);
    layout->addWidget(field);
    auto* send = new QPushButton(u"Send"_s);
    layout->addWidget(send);
    auto* notes = new QPlainTextEdit(u"First line\nSecond line"_s);
    notes->setReadOnly(true);
    notes->setAccessibleName(u"Notes"_s);
    layout->addWidget(notes);
    auto* volume = new QSlider(Qt::Horizontal);
    volume->setRange(0, 10);
    volume->setValue(3);
    volume->setAccessibleName(u"Volume"_s);
    layout->addWidget(volume);
    QObject::connect(volume, &QSlider::valueChanged, volume, [](int value) {
        QTextStream(stdout) << "volume: " << value << Qt::endl;
    });
    auto* hidden = new QPushButton(u"Hidden"_s);
    layout->addWidget(hidden);
    hidden->hide();
    QObject::connect(send, &QPushButton::clicked, field, [field] {
        QTextStream(stdout) << "sent: " << field->text() << Qt::endl;
    });
    window.show();
    return application.exec();
}
