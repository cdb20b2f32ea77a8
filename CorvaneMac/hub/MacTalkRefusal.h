#pragma once

#include <QString>

#include <exception>
#include <optional>

// Why the talk delivery gave up on a capture. Any case means trying again would not help.
class MacTalkRefusal final : public std::exception
{
public:
    enum class Kind { deliveryFailed, refused, receiptsFull, receiptsUnavailable };

    static MacTalkRefusal deliveryFailed(std::optional<QString> text);
    static MacTalkRefusal refused() { return MacTalkRefusal(Kind::refused); }
    static MacTalkRefusal receiptsFull() { return MacTalkRefusal(Kind::receiptsFull); }
    static MacTalkRefusal receiptsUnavailable() { return MacTalkRefusal(Kind::receiptsUnavailable); }

    Kind kind() const { return m_kind; }
    // The hub's explanation of a failed delivery; none for the other cases.
    const std::optional<QString>& text() const { return m_text; }
    const char* what() const noexcept override;

    friend bool operator==(const MacTalkRefusal&, const MacTalkRefusal&) = default;

private:
    explicit MacTalkRefusal(Kind kind, std::optional<QString> text = std::nullopt)
        : m_kind(kind), m_text(std::move(text))
    {
    }

    Kind m_kind;
    std::optional<QString> m_text;
};
