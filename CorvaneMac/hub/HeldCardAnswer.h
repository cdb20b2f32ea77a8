#pragma once

#include "hub/Pairing.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// An answer to a hub question card that the user chose by voice, held until it is sent with the
// pairing it was chosen under. Built only from the card's detail reply, after strict checks.
struct HeldCardAnswer {
    QString id;
    QString origin;
    QString thread;
    QString question;
    QString option;
    qint64 index = 0;
    QDateTime expiresAt;
    QString requestId;
    Pairing pairing;

    // Checks the card detail reply `body` against the answered card and option. Rule violations
    // throw HubError::badResponse; a body that does not decode throws its DecodeError.
    static HeldCardAnswer fromDetail(const QByteArray& body, const QString& cardID, qint64 index,
                                     const Pairing& pairing);

    bool operator==(const HeldCardAnswer&) const = default;
};

// 1 to 128 ASCII letters, digits, "_" or "-".
bool isValidCardID(QStringView text);

// An option of a question card: present and 0 to 7.
bool isCardOptionIndex(std::optional<qint64> index);
