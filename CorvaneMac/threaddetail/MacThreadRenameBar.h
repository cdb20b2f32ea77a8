#pragma once

#include "threaddetail/detail/RowLeaves.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class MacButton;
class MacThreadModel;
class MacThreadsModel;
class QHBoxLayout;
class QLineEdit;

// The bar that renames an open thread: a field bound to the model's rename draft, Cancel and
// Rename. Rename (or Return in the field) sends the trimmed title unless it is blank or an action
// runs; on success the model closes the bar and the thread list is read again, on failure the
// error, cleaned of terminal sequences, becomes the thread's action notice and the bar stays with
// its text. It keeps no state of its own. The models are observed, never owned; the threads model
// may be none.
class MacThreadRenameBar final : public QWidget {
    Q_OBJECT

public:
    MacThreadRenameBar(MacThreadModel* model, MacThreadsModel* threads, QWidget* parent = nullptr);

    // The title a draft gives: trimmed of white space and line breaks.
    static QString title(const QString& draft);

    void rename();
    void cancel();

    QLineEdit* field() const { return m_field; }
    MacButton* cancelButton() const { return m_cancel; }
    MacButton* renameButton() const { return m_rename; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<> runRename(QPointer<MacThreadModel> model, QPointer<MacThreadsModel> threads, QString title);
    void refreshEnvironment();
    void refresh();

    QPointer<MacThreadModel> m_model;
    QPointer<MacThreadsModel> m_threads;
    QHBoxLayout* m_row;
    QLineEdit* m_field;
    MacButton* m_cancel;
    MacButton* m_rename;
    PaintedSurface m_surface;
};
