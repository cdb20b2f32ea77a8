#pragma once

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class MacAttentionModel;

// How the attention views carry out an answer the user gave (an approval, a denial, a held answer).
struct AnswerFlow {
    // Shows or clears a notice, with the failure it tells of when there is one.
    using NoticeSetter = std::function<void(std::optional<QString> notice, std::exception_ptr failure)>;

    // Sends the answer; gives a notice for an outcome that is no success, none for a success.
    std::function<QCoro::Task<std::optional<QString>>()> send;
    // Shows or clears the notice where the answer was given; must check that its model still lives.
    NoticeSetter setNotice;
    // Read again after a success, when there is one.
    QPointer<MacAttentionModel> refreshed;
    // The notice of an earlier action goes when this one starts.
    bool clearsNoticeFirst = true;

    // Sends, then shows the notice of an outcome that is no success, or the cleaned description of a
    // failure; else reads the attention model again. A cancellation (the pairing changed meanwhile)
    // ends quietly.
    static QCoro::Task<> run(AnswerFlow flow);

    // The notice of a model with an action notice, while it lives.
    template <typename Model>
    static NoticeSetter noticeOf(QPointer<Model> model)
    {
        return [model](std::optional<QString> notice, std::exception_ptr) {
            if (model)
                model->setActionNotice(std::move(notice));
        };
    }
    // The attention model's notice, which also learns of the failure it tells.
    static NoticeSetter noticeOf(QPointer<MacAttentionModel> model);
};
